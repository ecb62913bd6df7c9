#pragma once
// A pooled variable holding an unsigned 32-bit integer (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarUInt32 final : public VariableOf<uint32_t> {
public:
    VarUInt32() = default;
    // A VarUInt32 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarUInt32* From(uint32_t value) { return AcquireVariable<VarUInt32>(std::move(value)); }
    explicit operator uint32_t() const { return Value(); }
};

}  // namespace ZK::FW
