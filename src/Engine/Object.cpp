/*
 * Hands out instance ids and routes destruction: with a current SceneHost a request goes to its
 * DestroyObject, and without one the object's own OnObjectDestroy runs at once. Null and already
 * destroyed objects are ignored.
 */
#include "Engine/Object.h"

#include "Engine/Component.h"
#include "Engine/SceneHost.h"
#include "Engine/SceneObject.h"

namespace Engine {
namespace {
// Atomic, so objects constructed on different threads still get distinct ids; the first is 1.
std::atomic<int> g_NextInstanceId{1};
}

Object::Object() : m_InstanceId(g_NextInstanceId.fetch_add(1)) {}
Object::Object(std::string name) : m_Name(std::move(name)), m_InstanceId(g_NextInstanceId.fetch_add(1)) {}
Object::~Object() = default;

std::string Object::ToString() const {
    const Type* t = GetType();
    return m_Name + " (" + (t ? t->FullName() : std::string("Object")) + ")";
}

void Object::OnObjectDestroy() { MarkDestroyed(); }

void Object::Destroy(Object* object) {
    if (!object || object->IsDestroyed()) return;
    if (SceneHost* p = SceneHost::Current())
        p->DestroyObject(*object, false);
    else
        object->OnObjectDestroy();
}

void Object::DestroyImmediate(Object* object) {
    if (!object || object->IsDestroyed()) return;
    if (SceneHost* p = SceneHost::Current())
        p->DestroyObject(*object, true);
    else
        object->OnObjectDestroy();
}

void Object::DontDestroyOnLoad(Object* object) {
    if (!object || object->IsDestroyed()) return;
    // A component is kept by marking its scene object; any other object, or a component without
    // one, is left unchanged.
    if (auto* so = dynamic_cast<SceneObject*>(object))
        so->MarkDontDestroyOnLoad();
    else if (auto* c = dynamic_cast<Component*>(object); c && c->GetSceneObject())
        c->GetSceneObject()->MarkDontDestroyOnLoad();
}

}  // namespace Engine
