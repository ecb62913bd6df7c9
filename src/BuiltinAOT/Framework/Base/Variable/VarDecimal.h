#pragma once
// A pooled variable holding a 128-bit decimal number (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarDecimal final : public VariableOf<Decimal> {
public:
    VarDecimal() = default;
    // A VarDecimal from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarDecimal* From(Decimal value) { return AcquireVariable<VarDecimal>(std::move(value)); }
    explicit operator Decimal() const { return Value(); }
};

}  // namespace ZK::FW
