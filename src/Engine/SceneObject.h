#pragma once
// Scene objects: active flag, layer, transform hierarchy, components, and the survive-scene-change mark.
#include <memory>
#include <string>
#include <vector>

#include "Engine/MathTypes.h"
#include "Engine/Matrix4x4.h"
#include "Engine/Object.h"
#include "Engine/Scene.h"

namespace Engine {

class Component;
class SceneObject;

// Position, rotation and scale of a scene object relative to its parent, and the parent/child links.
class Transform {
public:
    explicit Transform(SceneObject& owner) : m_Owner(owner) {}

    SceneObject& GetSceneObject() const { return m_Owner; }
    Transform* Parent() const { return m_Parent; }
    // Re-parents under `parent` (nullptr: a root of its scene); `worldPositionStays` keeps the world pose.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(m_Children.size()); }
    Transform* GetChild(int index) const;
    // A descendant by "a/b/c" path of child names; nullptr when absent.
    Transform* Find(const std::string& path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    Transform* Root();
    bool IsChildOf(const Transform* parent) const;

    Vector3 LocalPosition() const { return m_LocalPosition; }
    void SetLocalPosition(Vector3 v) { m_LocalPosition = v; }
    Quaternion LocalRotation() const { return m_LocalRotation; }
    void SetLocalRotation(Quaternion q) { m_LocalRotation = q; }
    Vector3 LocalScale() const { return m_LocalScale; }
    void SetLocalScale(Vector3 v) { m_LocalScale = v; }
    Vector3 Position() const;
    void SetPosition(Vector3 world);
    Quaternion Rotation() const;
    void SetRotation(Quaternion world);
    Vector3 LossyScale() const;
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    // Directions turn with the rotation only (scale does not apply).
    Vector3 TransformDirection(Vector3 local) const { return Rotation().Rotate(local); }
    Vector3 InverseTransformDirection(Vector3 world) const { return Rotation().Inverse().Rotate(world); }

    // Euler angles in degrees (see Quaternion::Euler).
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    Vector3 LocalEulerAngles() const { return m_LocalRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { m_LocalRotation = Quaternion::Euler(degrees); }

    // The world axes of this object: Z forward, Y up, X right.
    Vector3 Forward() const { return Rotation().Rotate(Vector3::Forward()); }
    Vector3 Up() const { return Rotation().Rotate(Vector3::Up()); }
    Vector3 Right() const { return Rotation().Rotate(Vector3::Right()); }
    // Turns so that forward points along `direction` (world up kept as near as it goes).
    void SetForward(Vector3 direction) { SetRotation(Quaternion::LookRotation(direction, Vector3::Up())); }
    // Turns by the shortest arc that brings up onto `direction`.
    void SetUp(Vector3 direction);
    // Turns so that forward points at `worldPosition`, with up as near to `worldUp` as it goes.
    void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::Up());
    void LookAt(const Transform& target, Vector3 worldUp = Vector3::Up()) { LookAt(target.Position(), worldUp); }

    // The matrix from this object's local space to world space, and its inverse.
    Matrix4x4 LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }

private:
    friend class SceneObject;
    friend class Player;
    SceneObject& m_Owner;
    Transform* m_Parent = nullptr;
    std::vector<Transform*> m_Children;
    Vector3 m_LocalPosition{};
    Quaternion m_LocalRotation{};
    Vector3 m_LocalScale{1, 1, 1};
};

class SceneObject final : public Object {
public:
    explicit SceneObject(std::string name = "New Game Object");
    ~SceneObject() override;

    // Creates a scene object in the active scene of the running player.
    static std::shared_ptr<SceneObject> Create(std::string name = "New Game Object");
    // The first active scene object of that name in any loaded scene; nullptr when none.
    static SceneObject* Find(const std::string& name);

    bool ActiveSelf() const { return m_ActiveSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    int Layer() const { return m_Layer; }
    void SetLayer(int layer) { m_Layer = layer; }
    const std::string& Tag() const { return m_Tag; }
    void SetTag(std::string tag) { m_Tag = std::move(tag); }
    Transform& GetTransform() { return m_Transform; }
    const Transform& GetTransform() const { return m_Transform; }
    Scene GetScene() const { return Scene(m_SceneHandle); }

    template <class T>
    T* AddComponent();
    // Adds a component of a registered component type; nullptr (with an error line) for other types.
    Component* AddComponent(const Type* type);
    template <class T>
    T* GetComponent() const;
    Component* GetComponent(const Type* type) const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::shared_ptr<Component>>& Components() const { return m_Components; }

    // Marks this object's root to survive scene changes.
    void MarkDontDestroyOnLoad();

protected:
    void OnObjectDestroy() override;

private:
    friend class Player;
    friend class Transform;
    Component* Attach(std::shared_ptr<Component> component);
    void CollectHierarchy(std::vector<SceneObject*>& out);

    Transform m_Transform;
    std::vector<std::shared_ptr<Component>> m_Components;
    bool m_ActiveSelf = true;
    int m_Layer = 0;
    std::string m_Tag = "Untagged";
    int m_SceneHandle = 0;
};

}  // namespace Engine

#include "Engine/Component.h"

namespace Engine {

template <class T>
T* SceneObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(Attach(std::make_shared<T>()));
}

template <class T>
T* SceneObject::GetComponent() const {
    for (auto& c : m_Components)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : m_Components)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : m_Transform.m_Children)
        if (T* t = child->GetSceneObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !ActiveInHierarchy()) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : m_Transform.m_Children)
        for (T* t : child->GetSceneObject().GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

}  // namespace Engine
