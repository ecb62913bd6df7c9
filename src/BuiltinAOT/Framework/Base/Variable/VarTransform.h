#pragma once
// A pooled variable holding a reference to a scene object's transform (default none).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarTransform final : public VariableOf<Engine::TransformRef> {
public:
    VarTransform() = default;
    // A VarTransform from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarTransform* From(Engine::TransformRef value) { return AcquireVariable<VarTransform>(std::move(value)); }
    explicit operator Engine::TransformRef() const { return Value(); }
};

}  // namespace ZK::FW
