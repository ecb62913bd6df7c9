/*
 * Loads and saves component fields as JSON and ties a script's enabled flag and cancellation token
 * to its object's life. Reading and writing both go through DeclareFields, with the mode of Fields
 * deciding the direction, so one declaration serves both.
 */
#include "Engine/Component.h"

#include <nlohmann/json.hpp>

#include "Engine/Log.h"
#include "Engine/SceneHost.h"
#include "Engine/SceneObject.h"

namespace Engine {

Component::Component() = default;
Component::~Component() = default;

Transform& Component::GetTransform() const {
    if (!m_SceneObject) throw NullReferenceException("component is not on a scene object");
    return m_SceneObject->GetTransform();
}

void Component::ApplyFields(nlohmann::json& values) {
    if (!values.is_object()) {
        Debug::LogError("Fields of " + ToString() + " must be a JSON object.");
        return;
    }
    Fields fields(Fields::Mode::Read, values, ToString());
    DeclareFields(fields);
    // Has to follow DeclareFields, since only then is it known which names were declared. Unknown
    // names are reported and do not stop the load.
    for (const auto& name : fields.Undeclared())
        Debug::LogWarning("Field '" + name + "' is not a field of " + ToString() + "; it is ignored.");
}

nlohmann::json Component::SaveFields() {
    nlohmann::json values = nlohmann::json::object();
    Fields fields(Fields::Mode::Write, values, ToString());
    DeclareFields(fields);
    return values;
}

void Component::OnObjectDestroy() { Object::OnObjectDestroy(); }

ScriptComponent::ScriptComponent() = default;
ScriptComponent::~ScriptComponent() = default;

void ScriptComponent::SetEnabled(bool enabled) {
    // Setting the same value again sends no second notification.
    if (m_Enabled == enabled) return;
    m_Enabled = enabled;
    // A destroyed script still stores the flag, but the player is not told.
    if (IsDestroyed()) return;
    if (SceneHost* p = SceneHost::Current()) p->OnEnabledChanged(*this);
}

bool ScriptComponent::IsActiveAndEnabled() const {
    return m_Enabled && GetSceneObject() && GetSceneObject()->ActiveInHierarchy();
}

CancellationToken ScriptComponent::DestroyCancellationToken() { return m_Lifetime.Token(); }

void ScriptComponent::OnObjectDestroy() {
    // Cancelled before the base class does its part of the destruction.
    m_Lifetime.Cancel();
    Component::OnObjectDestroy();
}

}  // namespace Engine
