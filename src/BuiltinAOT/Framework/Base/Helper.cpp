/*
 * Copies a component by rebuilding its scene object: a new inactive object gets the same settings,
 * then each live component is added by type and filled from the saved fields of its source. The
 * caller gets the counterpart of the component it passed in.
 */
#include "BuiltinAOT/Framework/Base/Helper.h"

#include <nlohmann/json.hpp>

namespace ZK::FW {

Engine::Component* Helper::CloneComponent(Engine::Component* original) {
    Engine::SceneObject* source = original->GetSceneObject();
    if (!source) return nullptr;
    auto copy = Engine::SceneObject::Create(source->Name() + "(Clone)");
    // Components are added while the copy is inactive, so each one has its fields before its Awake runs.
    copy->SetActive(false);
    copy->SetLayer(source->Layer());
    copy->SetTag(source->Tag());
    copy->GetTransform().SetLocalPosition(source->GetTransform().LocalPosition());
    copy->GetTransform().SetLocalRotation(source->GetTransform().LocalRotation());
    copy->GetTransform().SetLocalScale(source->GetTransform().LocalScale());
    Engine::Component* result = nullptr;
    for (const auto& component : source->Components()) {
        if (component->IsDestroyed()) continue;
        const Engine::Type* type = component->GetType();
        // A component without a registered type is left out; if that is `original` itself, the
        // result stays nullptr.
        if (!type) continue;
        Engine::Component* added = copy->AddComponent(type);
        if (!added) continue;
        nlohmann::json fields = component->SaveFields();
        added->ApplyFields(fields);
        if (auto* script = dynamic_cast<Engine::ScriptComponent*>(component.get()))
            if (auto* addedScript = dynamic_cast<Engine::ScriptComponent*>(added)) addedScript->SetEnabled(script->Enabled());
        if (component.get() == original) result = added;
    }
    // Comes last, once all fields and enabled flags are set; a source that is inactive itself
    // gives an inactive copy.
    copy->SetActive(source->ActiveSelf());
    return result;
}

}  // namespace ZK::FW
