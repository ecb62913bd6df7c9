// Util: scene-object conveniences (children, peers, layers) and sprite, ray and material helpers.
#include <memory>
#include <optional>
#include <string>

#include "BuiltinAOT/Framework/Utility/EngineExtension.h"
#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {

Engine::SceneObject* Util::Child(Engine::SceneObject* go, const std::string& subnode) {
    if (Engine::IsNull(go)) throw Engine::NullReferenceException();
    Engine::Transform* t = go->GetTransform().Find(subnode);
    return t ? &t->GetSceneObject() : nullptr;
}

Engine::SceneObject* Util::Peer(Engine::SceneObject* go, const std::string& subnode) {
    if (Engine::IsNull(go) || !go->GetTransform().Parent()) throw Engine::NullReferenceException();
    Engine::Transform* t = go->GetTransform().Parent()->Find(subnode);
    return t ? &t->GetSceneObject() : nullptr;
}

void Util::ClearChild(Engine::SceneObject* go) {
    if (Engine::IsNull(go)) return;
    Engine::Transform& t = go->GetTransform();
    for (int i = t.ChildCount() - 1; i >= 0; --i) Engine::Object::Destroy(&t.GetChild(i)->GetSceneObject());
}

void Util::SetObjLayer(Engine::SceneObject* obj, int layer) {
    if (Engine::IsNull(obj)) return;
    ZK::FW::EngineExtension::SetLayerRecursively(*obj, layer);
}

std::shared_ptr<Engine::Sprite> Util::SpriteCreate(Engine::Texture* texture, Engine::Rect rect, Engine::Vector2 pivot) {
    return Engine::Sprite::Create(texture, rect, pivot);
}

std::optional<Engine::RaycastHit> Util::RaycastLine(Engine::Vector3 worldPosition, Engine::Vector3 direction) {
    return Engine::Physics::Raycast(worldPosition, direction);
}

std::shared_ptr<Engine::Material> Util::GetNewMat(Engine::Material* mat) {
    if (Engine::IsNull(mat)) throw Engine::NullReferenceException("GetNewMat: material is null");
    return Engine::MakeObject<Engine::Material>(mat->Name());
}

}  // namespace Norvane
