#pragma once
// A pooled variable holding two floats x, y (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarVector2 final : public VariableOf<Engine::Vector2> {
public:
    VarVector2() = default;
    // A VarVector2 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarVector2* From(Engine::Vector2 value) { return AcquireVariable<VarVector2>(std::move(value)); }
    explicit operator Engine::Vector2() const { return Value(); }
};

}  // namespace ZK::FW
