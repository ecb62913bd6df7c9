#pragma once
// A pooled variable holding a reference to a scene object (default none).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"
#include "Engine/SceneObject.h"

namespace ZK::FW {

class VarSceneObject final : public VariableOf<Engine::Ref<Engine::SceneObject>> {
public:
    VarSceneObject() = default;
    // A VarSceneObject from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarSceneObject* From(Engine::Ref<Engine::SceneObject> value) { return AcquireVariable<VarSceneObject>(std::move(value)); }
    explicit operator Engine::Ref<Engine::SceneObject>() const { return Value(); }
};

}  // namespace ZK::FW
