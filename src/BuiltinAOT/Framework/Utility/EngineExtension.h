#pragma once
// Extension operations on scene objects, transforms and vectors (static functions taking the object first).
// Main thread: SetLayerRecursively reuses one list.
#include <type_traits>

#include "Engine/MathTypes.h"
#include "Engine/SceneObject.h"

namespace ZK::FW {

class EngineExtension {
public:
    // The object's component of class T, added first when it has none.
    template <class T>
    static T* GetOrAddComponent(Engine::SceneObject& sceneObject) {
        static_assert(std::is_base_of_v<Engine::Component, T>);
        if (T* c = sceneObject.GetComponent<T>()) return c;
        return sceneObject.AddComponent<T>();
    }
    static Engine::Component* GetOrAddComponent(Engine::SceneObject& sceneObject, const Engine::Type* type);

    // True when the object belongs to a loaded scene that has a name; false for null and template objects.
    static bool InScene(const Engine::SceneObject* sceneObject);
    // Sets the layer of the object and of every descendant, inactive ones included.
    static void SetLayerRecursively(Engine::SceneObject& sceneObject, int layer);

    static Engine::Vector2 ToVector2(const Engine::Vector3& v) { return {v.x, v.z}; }
    static Engine::Vector3 ToVector3(const Engine::Vector2& v) { return {v.x, 0, v.y}; }
    static Engine::Vector3 ToVector3(const Engine::Vector2& v, float y) { return {v.x, y, v.y}; }

    static void SetPositionX(Engine::Transform& t, float newValue);
    static void SetPositionY(Engine::Transform& t, float newValue);
    static void SetPositionZ(Engine::Transform& t, float newValue);
    static void AddPositionX(Engine::Transform& t, float deltaValue);
    static void AddPositionY(Engine::Transform& t, float deltaValue);
    static void AddPositionZ(Engine::Transform& t, float deltaValue);
    static void SetLocalPositionX(Engine::Transform& t, float newValue);
    static void SetLocalPositionY(Engine::Transform& t, float newValue);
    static void SetLocalPositionZ(Engine::Transform& t, float newValue);
    static void AddLocalPositionX(Engine::Transform& t, float deltaValue);
    static void AddLocalPositionY(Engine::Transform& t, float deltaValue);
    static void AddLocalPositionZ(Engine::Transform& t, float deltaValue);
    static void SetLocalScaleX(Engine::Transform& t, float newValue);
    static void SetLocalScaleY(Engine::Transform& t, float newValue);
    static void SetLocalScaleZ(Engine::Transform& t, float newValue);
    static void AddLocalScaleX(Engine::Transform& t, float deltaValue);
    static void AddLocalScaleY(Engine::Transform& t, float deltaValue);
    static void AddLocalScaleZ(Engine::Transform& t, float deltaValue);

    // Turns the transform on the ground plane to face the point (x, z); nothing when it stands on it.
    static void LookAt2D(Engine::Transform& t, const Engine::Vector2& lookAtPoint2D);
};

}  // namespace ZK::FW
