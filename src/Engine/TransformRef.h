#pragma once
// A reference to a scene object's transform that reads as null once the scene object is destroyed or freed,
// like Engine::Ref does for objects.
#include <memory>

#include "Engine/SceneObject.h"

namespace Engine {

class TransformRef {
public:
    TransformRef() = default;
    TransformRef(std::nullptr_t) {}
    TransformRef(Transform* transform) {  // NOLINT: implicit like a plain reference
        if (transform) m_Owner = Ref<SceneObject>(&transform->GetSceneObject());
    }
    Transform* Get() const {
        SceneObject* owner = m_Owner.Get();
        return owner ? &owner->GetTransform() : nullptr;
    }
    Transform* operator->() const {
        Transform* t = Get();
        if (!t) throw NullReferenceException();
        return t;
    }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const TransformRef& other) const { return Get() == other.Get(); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    Ref<SceneObject> m_Owner;
};

}  // namespace Engine
