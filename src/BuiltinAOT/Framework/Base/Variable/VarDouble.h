#pragma once
// A pooled variable holding a 64-bit floating-point number (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarDouble final : public VariableOf<double> {
public:
    VarDouble() = default;
    // A VarDouble from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarDouble* From(double value) { return AcquireVariable<VarDouble>(std::move(value)); }
    explicit operator double() const { return Value(); }
};

}  // namespace ZK::FW
