#pragma once
// A pooled variable holding a rotation of four floats x, y, z, w (default all four 0, not the identity).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarQuaternion final : public VariableOf<Engine::Quaternion> {
public:
    VarQuaternion() = default;
    // A VarQuaternion from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarQuaternion* From(Engine::Quaternion value) { return AcquireVariable<VarQuaternion>(std::move(value)); }
    explicit operator Engine::Quaternion() const { return Value(); }
};

}  // namespace ZK::FW
