/*
 * Copies a scene object tree depth first: each node's settings and components are written to its
 * copy before its children are created under it. Component values travel as JSON, from SaveFields
 * to ApplyFields. The root's active flag is set last, after the whole walk.
 */
#include "Engine/Instantiate.h"

#include <nlohmann/json.hpp>

#include "Engine/Component.h"
#include "Engine/Log.h"

namespace Engine {
namespace {

void CopyInto(const SceneObject& from, SceneObject& to) {
    to.SetLayer(from.Layer());
    to.SetTag(from.Tag());
    Transform& t = to.GetTransform();
    const Transform& f = from.GetTransform();
    t.SetLocalPosition(f.LocalPosition());
    t.SetLocalRotation(f.LocalRotation());
    t.SetLocalScale(f.LocalScale());
    for (const auto& component : from.Components()) {
        if (component->IsDestroyed()) continue;
        const Type* type = component->GetType();
        if (!type || !type->CanCreateInstance()) {
            Debug::LogWarning("Instantiate: a component of " + from.Name() + " has no registered type and is not copied");
            continue;
        }
        Component* copy = to.AddComponent(type);
        if (!copy) continue;
        nlohmann::json values = component->SaveFields();
        copy->ApplyFields(values);
        // The enabled flag is carried over separately from the saved fields; the static cast
        // relies on AddComponent having made a component of the same type.
        if (auto* script = dynamic_cast<const ScriptComponent*>(component.get()))
            static_cast<ScriptComponent*>(copy)->SetEnabled(script->Enabled());
    }
    for (int i = 0; i < f.ChildCount(); ++i) {
        const SceneObject& child = f.GetChild(i)->GetSceneObject();
        if (child.IsDestroyed()) continue;
        auto copy = SceneObject::Create(child.Name());
        copy->SetActive(child.ActiveSelf());
        // Parenting comes before CopyInto, which then writes the local placement, so those values
        // end up relative to the new parent.
        copy->GetTransform().SetParent(&t, false);
        CopyInto(child, *copy);
    }
}

}  // namespace

std::shared_ptr<SceneObject> Instantiate(const SceneObject& original) {
    auto copy = SceneObject::Create(original.Name() + "(Clone)");
    // Built inactive so that no component wakes before its fields and its children are in place.
    copy->SetActive(false);
    CopyInto(original, *copy);
    copy->SetActive(original.ActiveSelf());
    return copy;
}

}  // namespace Engine
