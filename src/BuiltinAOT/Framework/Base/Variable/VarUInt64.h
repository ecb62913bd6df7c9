#pragma once
// A pooled variable holding an unsigned 64-bit integer (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarUInt64 final : public VariableOf<uint64_t> {
public:
    VarUInt64() = default;
    // A VarUInt64 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarUInt64* From(uint64_t value) { return AcquireVariable<VarUInt64>(std::move(value)); }
    explicit operator uint64_t() const { return Value(); }
};

}  // namespace ZK::FW
