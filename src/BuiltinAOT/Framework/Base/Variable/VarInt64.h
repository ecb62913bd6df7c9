#pragma once
// A pooled variable holding a signed 64-bit integer (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarInt64 final : public VariableOf<int64_t> {
public:
    VarInt64() = default;
    // A VarInt64 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarInt64* From(int64_t value) { return AcquireVariable<VarInt64>(std::move(value)); }
    explicit operator int64_t() const { return Value(); }
};

}  // namespace ZK::FW
