#pragma once
// Components live on scene objects. Script components have the hooks the player loop calls.
#include <nlohmann/json_fwd.hpp>

#include "Engine/Cancellation.h"
#include "Engine/Fields.h"
#include "Engine/Object.h"

namespace Engine {

class SceneObject;
class Transform;

class Component : public Object {
public:
    Component();
    ~Component() override;

    SceneObject* GetSceneObject() const { return m_SceneObject; }
    Transform& GetTransform() const;
    // Editor-set fields; the base declares none.
    virtual void DeclareFields(Fields& fields) { (void)fields; }
    // Reads editor-set values (a scene file's "fields" object) into the component.
    void ApplyFields(nlohmann::json& values);
    // Writes the declared fields into a JSON object.
    nlohmann::json SaveFields();

protected:
    void OnObjectDestroy() override;

private:
    friend class SceneObject;
    friend class Player;
    SceneObject* m_SceneObject = nullptr;
};

// A component with life-cycle hooks: Awake at creation (once its object is active), OnEnable, Start before its
// first Update, Update and LateUpdate once a frame, OnDisable, OnDestroy. An exception escaping a hook is
// logged at exception severity and the frame goes on.
class ScriptComponent : public Component {
public:
    ScriptComponent();
    ~ScriptComponent() override;

    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    // Cancelled when this component is destroyed: routines that run "on" this component stop with it.
    CancellationToken DestroyCancellationToken();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    virtual void OnApplicationFocus(bool focused) { (void)focused; }

protected:
    void OnObjectDestroy() override;

private:
    friend class Player;
    friend class SceneObject;
    bool m_Enabled = true;
    bool m_Awoken = false;
    bool m_Started = false;
    bool m_OnEnableCalled = false;
    CancellationTokenSource m_Lifetime;
};

}  // namespace Engine
