#pragma once
// A pooled variable holding a signed 32-bit integer (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarInt32 final : public VariableOf<int32_t> {
public:
    VarInt32() = default;
    // A VarInt32 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarInt32* From(int32_t value) { return AcquireVariable<VarInt32>(std::move(value)); }
    explicit operator int32_t() const { return Value(); }
};

}  // namespace ZK::FW
