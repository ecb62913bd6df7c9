#pragma once
// A pooled variable holding a colour of four floats r, g, b, a (default all four 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarColor final : public VariableOf<Engine::Color> {
public:
    VarColor() = default;
    // A VarColor from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarColor* From(Engine::Color value) { return AcquireVariable<VarColor>(std::move(value)); }
    explicit operator Engine::Color() const { return Value(); }
};

}  // namespace ZK::FW
