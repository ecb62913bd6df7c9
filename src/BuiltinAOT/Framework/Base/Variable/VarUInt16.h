#pragma once
// A pooled variable holding an unsigned 16-bit integer (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarUInt16 final : public VariableOf<uint16_t> {
public:
    VarUInt16() = default;
    // A VarUInt16 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarUInt16* From(uint16_t value) { return AcquireVariable<VarUInt16>(std::move(value)); }
    explicit operator uint16_t() const { return Value(); }
};

}  // namespace ZK::FW
