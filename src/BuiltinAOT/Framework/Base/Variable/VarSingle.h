#pragma once
// A pooled variable holding a 32-bit floating-point number (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarSingle final : public VariableOf<float> {
public:
    VarSingle() = default;
    // A VarSingle from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarSingle* From(float value) { return AcquireVariable<VarSingle>(std::move(value)); }
    explicit operator float() const { return Value(); }
};

}  // namespace ZK::FW
