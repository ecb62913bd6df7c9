// Scene-object helpers: see ObjectUtil.h. Main thread only.
#include "FrameworkAOT/Utility/ObjectUtil.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Engine/Instantiate.h"
#include "Engine/Log.h"
#include "Engine/SkinnedMeshRenderer.h"
#include "Engine/SpriteRenderer.h"
#include "Engine/Time.h"

namespace Norvane {

using Engine::Quaternion;

namespace {

// The engine's null test: an object destroyed earlier in the frame is as absent as a null one.
bool Absent(const Engine::Object* object) { return Engine::IsNull(object); }
// A transform is judged by the scene object it belongs to, so it counts as absent once that object
// is destroyed.
bool Absent(const Engine::Transform* trans) { return !trans || Engine::IsNull(&trans->GetSceneObject()); }
// A UI object is the toolkit's, not an engine object: only null is absent.
bool Absent(const Engine::UI::UIObject* obj) { return !obj; }

// Returns the pointer it was given so that calls can be chained, and throws before anything is
// dereferenced. Overload resolution picks the matching Absent test, so a UI object is checked for
// null alone.
template <class T>
T* Require(T* object) {
    if (Absent(object)) throw Engine::NullReferenceException();
    return object;
}

// The two overloads let the functions below treat a scene object and a transform alike: each
// yields a usable transform reference or throws NullReferenceException.
Engine::Transform& T(Engine::SceneObject* obj) { return Require(obj)->GetTransform(); }
Engine::Transform& T(Engine::Transform* trans) { return *Require(trans); }

// A step toward a goal: a negative or non-finite one (a speed of NaN, or moving away for ever) is no step.
float Step(float speed, float time) {
    // The product is tested, not the factors: speed 3 over 0.02 s gives 0.06, speed -3 gives 0,
    // and an infinite speed over zero time gives NaN and so 0 as well.
    float step = speed * time;
    return std::isfinite(step) && step > 0 ? step : 0.0f;
}

// `v` is taken by value, so the outputs may be the same variables that the vector was built from,
// as in WorldToScreenPos.
void Out(Engine::Vector3 v, float& x, float& y, float& z) {
    x = v.x;
    y = v.y;
    z = v.z;
}

// Every object of the sub-tree, depth first, inactive ones included.
void ForEachInTree(Engine::SceneObject& root, const std::function<void(Engine::SceneObject&)>& visit) {
    // The parent is visited before its children, and the child count is read again on each pass,
    // so a visitor that adds or removes children changes what the walk covers.
    visit(root);
    Engine::Transform& t = root.GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) ForEachInTree(t.GetChild(i)->GetSceneObject(), visit);
}

std::vector<Engine::Vector2> Pairs(const std::vector<float>& values) {
    std::vector<Engine::Vector2> out;
    out.reserve(values.size() / 2);
    // Testing i + 1 rather than subtracting from size() keeps an empty list from wrapping around.
    // An odd last value is dropped: five floats give two pairs.
    for (size_t i = 0; i + 1 < values.size(); i += 2) out.push_back({values[i], values[i + 1]});
    return out;
}

}  // namespace

// ---- activity, identity and hierarchy ----

void ObjectUtil::SetActive(SceneObject* obj, bool isActice) { Require(obj)->SetActive(isActice); }
// Reports the state in the hierarchy, not the object's own flag: after SetActive(true) it can
// still be false while an ancestor is inactive.
bool ObjectUtil::GetObjectActive(SceneObject* obj) { return Require(obj)->ActiveInHierarchy(); }
ObjectUtil::Transform* ObjectUtil::GetTransform(SceneObject* obj) { return &T(obj); }
// Require comes first, so destroying an object that is already destroyed throws instead of passing
// silently.
void ObjectUtil::Destroy(SceneObject* obj) { Engine::Object::Destroy(Require(obj)); }

Engine::SceneObject* ObjectUtil::AttachChild(SceneObject* parent, SceneObject* templateObject) {
    // Checked before the copy is made, so a missing parent does not leave a stray copy in the
    // scene.
    Require(parent);
    std::shared_ptr<SceneObject> copy = Engine::Instantiate(*Require(templateObject));
    // With false the copy keeps its local pose and so sits relative to the new parent as the
    // template's values say; both SetParent functions below pass true and keep the world pose
    // instead.
    copy->GetTransform().SetParent(&parent->GetTransform(), false);
    return copy.get();
}

void ObjectUtil::SetParent(SceneObject* childNode, SceneObject* parent) {
    // The child is required but the parent is not: a null or destroyed parent detaches the child
    // and makes it a root object.
    T(childNode).SetParent(Absent(parent) ? nullptr : &parent->GetTransform(), true);
}

void ObjectUtil::SetParent(Transform* childTrans, Transform* parent) {
    T(childTrans).SetParent(Absent(parent) ? nullptr : parent, true);
}

Engine::SceneObject* ObjectUtil::GetParent(SceneObject* obj) { return GetParent(&T(obj)); }

// A root object has no parent and gives null; a null or destroyed argument throws, so the two
// cases stay apart.
Engine::SceneObject* ObjectUtil::GetParent(Transform* tran) {
    Transform* parent = T(tran).Parent();
    return parent ? &parent->GetSceneObject() : nullptr;
}

// Tries the whole path first and returns quietly when it matches. Otherwise the path is walked one
// segment at a time, and a hit found that way is logged with the full path the caller could have
// used. An empty path means the object itself; a path that leads nowhere logs a warning and gives
// null.
Engine::SceneObject* ObjectUtil::GetChild(SceneObject* obj, const std::string& path, bool fuzzy, bool needWarning) {
    (void)needWarning;  // kept for callers; the warnings below are always written
    Require(obj);
    if (path.empty()) return obj;
    Transform& root = obj->GetTransform();
    if (Transform* direct = root.Find(path)) return &direct->GetSceneObject();

    Transform* current = &root;
    size_t start = 0;
    while (current) {
        size_t slash = path.find('/', start);
        std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // In fuzzy mode each segment may lie at any depth below the previous hit: with
        // root/Panel/Body/Title, the path "Panel/Title" finds Panel and then Title beneath Body.
        // The first hit is final; if it lacks the next segment, another object of the same name is
        // not tried.
        current = fuzzy ? FindTransformInChild(current, segment) : current->Find(segment);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (!current) {
        Engine::Debug::LogWarning("FindChildByPath " + obj->Name() + " Error path -> " + path + "\n");
        return nullptr;
    }
    std::string fullPath;
    // Climbs from the hit to the root and puts each name in front: "Title", "Body/Title",
    // "Panel/Body/Title". The root's own name is left out, so the result can be passed back to
    // this function as `path`.
    for (Transform* t = current; t && t != &root; t = t->Parent())
        fullPath = fullPath.empty() ? t->GetSceneObject().Name() : t->GetSceneObject().Name() + "/" + fullPath;
    Engine::Debug::LogWarning("Please Use FullPath to GetChildByPath: root = " + obj->Name() + ", path = " + path +
                              ", fullPath = " + fullPath);
    return &current->GetSceneObject();
}

// Depth-first search with a direct lookup at each level. A direct child wins over deeper matches,
// but after that the whole sub-tree of an earlier sibling is searched before the next: A/B/X is
// found before C/X although it lies deeper.
Engine::Transform* ObjectUtil::FindTransformInChild(Transform* root, const std::string& name) {
    Require(root);
    if (Transform* direct = root->Find(name)) return direct;
    for (int i = 0; i < root->ChildCount(); ++i)
        if (Transform* found = FindTransformInChild(root->GetChild(i), name)) return found;
    return nullptr;
}

// An absent target and a missing child each log an error, while a child without the component
// gives null with no message.
Engine::Component* ObjectUtil::GetChildComponent(Transform* target, const std::string& childPath,
                                                 const std::string& componentName) {
    if (Absent(target)) {
        Engine::Debug::LogError("不允许获取空Tarnsform的子节点:" + childPath + "的组件名:" + componentName + "组件！");
        return nullptr;
    }
    Transform* child = target->Find(childPath);
    if (!child) {
        Engine::Debug::LogError("目标Transform:" + target->GetSceneObject().Name() + "的子节点:" + childPath +
                                "，获取组件名:" + componentName + "组件失败！");
        return nullptr;
    }
    for (auto& component : child->GetSceneObject().Components()) {
        // A destroyed component may still be in the list and must not be handed out.
        if (component->IsDestroyed()) continue;
        const Engine::Type* type = component->GetType();
        // Compares the component's own type, by short or full name; the name of a base class does
        // not match.
        if (type && (type->Name() == componentName || type->FullName() == componentName)) return component.get();
    }
    return nullptr;
}

Engine::Component* ObjectUtil::GetOrAddComponent(SceneObject* obj, const Engine::Type* type) {
    Require(obj);
    // Returning the existing component makes repeated calls harmless: a second call adds no
    // duplicate.
    if (Engine::Component* existing = obj->GetComponent(type)) return existing;
    return obj->AddComponent(type);
}

// ---- positions and scales ----

void ObjectUtil::SetPosition(SceneObject* obj, float x, float y, float z) { T(obj).SetPosition({x, y, z}); }
// World space. The SetLocalPosition and SetObjectTransform functions below write the position
// relative to the parent, so the same numbers give different places under a moved parent.
void ObjectUtil::SetPosition(Transform* trans, float x, float y, float z) { T(trans).SetPosition({x, y, z}); }
void ObjectUtil::GetPosition(SceneObject* obj, float& x, float& y, float& z) { Out(T(obj).Position(), x, y, z); }
void ObjectUtil::GetPosition(Transform* trans, float& x, float& y, float& z) { Out(T(trans).Position(), x, y, z); }
void ObjectUtil::SetLocalPosition(SceneObject* obj, float x, float y, float z) { T(obj).SetLocalPosition({x, y, z}); }
void ObjectUtil::SetLocalPosition(Transform* trans, float x, float y, float z) {
    T(trans).SetLocalPosition({x, y, z});
}
void ObjectUtil::GetLocalPosition(SceneObject* obj, float& x, float& y, float& z) {
    Out(T(obj).LocalPosition(), x, y, z);
}
void ObjectUtil::GetLocalPosition(Transform* trans, float& x, float& y, float& z) {
    Out(T(trans).LocalPosition(), x, y, z);
}
// Changes the local position alone; rotation and scale stay as they are.
void ObjectUtil::SetObjectTransform(SceneObject* obj, float x, float y, float z) {
    T(obj).SetLocalPosition({x, y, z});
}
void ObjectUtil::SetObjectTransform(Transform* trans, float x, float y, float z) {
    T(trans).SetLocalPosition({x, y, z});
}
void ObjectUtil::SetObjectTransform(SceneObject* obj, Vector3 pos) { T(obj).SetLocalPosition(pos); }
void ObjectUtil::SetObjectTransform(Transform* trans, Vector3 pos) { T(trans).SetLocalPosition(pos); }
// World coordinate, like GetY and GetZ; each call reads the whole position, so GetPosition is the
// better choice when all three are needed.
float ObjectUtil::GetX(Transform* t) { return T(t).Position().x; }
float ObjectUtil::GetY(Transform* t) { return T(t).Position().y; }
float ObjectUtil::GetZ(Transform* t) { return T(t).Position().z; }
// The same operation as SetLocalScale: the scale is relative to the parent, not a world size.
void ObjectUtil::SetScale(SceneObject* obj, float x, float y, float z) { T(obj).SetLocalScale({x, y, z}); }
void ObjectUtil::SetLocalScale(SceneObject* obj, float x, float y, float z) { T(obj).SetLocalScale({x, y, z}); }
void ObjectUtil::SetLocalScale(SceneObject* obj, Vector3 scale) { T(obj).SetLocalScale(scale); }
void ObjectUtil::SetLocalScale(Transform* trans, float x, float y, float z) { T(trans).SetLocalScale({x, y, z}); }

void ObjectUtil::GetLocalScale(SceneObject* obj, float& x, float& y, float& z) {
    // An absent object gives 0, 0, 0 here, where the position getters throw. A caller cannot tell
    // that from a scale that really is zero.
    Out(Absent(obj) ? Vector3::Zero() : obj->GetTransform().LocalScale(), x, y, z);
}

void ObjectUtil::LogPos(SceneObject* obj) { Engine::Debug::Log(T(obj).Position().ToString()); }
void ObjectUtil::PosAdd(Vector3, float, float, float) {}

// Takes a world position and expresses it relative to the object. The Direction versions below do
// this for a direction, so the object's own position does not enter into their result.
void ObjectUtil::InverseTransformPointXYZ(SceneObject* obj, Vector3 pos, float& x, float& y, float& z) {
    Out(T(obj).InverseTransformPoint(pos), x, y, z);
}
void ObjectUtil::InverseTransformPointXYZ(Transform* tran, Vector3 pos, float& x, float& y, float& z) {
    Out(T(tran).InverseTransformPoint(pos), x, y, z);
}
void ObjectUtil::InverseTransformDirectionXYZ(SceneObject* obj, Vector3 pos, float& x, float& y, float& z) {
    Out(T(obj).InverseTransformDirection(pos), x, y, z);
}
void ObjectUtil::InverseTransformDirectionXYZ(Transform* tran, Vector3 pos, float& x, float& y, float& z) {
    Out(T(tran).InverseTransformDirection(pos), x, y, z);
}

void ObjectUtil::WorldToScreenPos(Engine::Camera* camera, float& x, float& y, float& z) {
    // x, y and z carry the world position in and the screen position out; the vector argument is
    // built from them before Out overwrites them.
    Out(Require(camera)->WorldToScreenPoint({x, y, z}), x, y, z);
}

// ---- rotations and directions ----

void ObjectUtil::SetRotation(SceneObject* obj, float x, float y, float z) { T(obj).SetEulerAngles({x, y, z}); }
// World Euler angles. The SetObjectRotation and GetObjectRotation functions forward to this
// family, so a change here reaches them too; the Local functions work relative to the parent.
void ObjectUtil::SetRotation(Transform* tran, float x, float y, float z) { T(tran).SetEulerAngles({x, y, z}); }
void ObjectUtil::SetObjectRotation(SceneObject* obj, float x, float y, float z) { SetRotation(obj, x, y, z); }
void ObjectUtil::SetObjectRotation(Transform* trans, float x, float y, float z) { SetRotation(trans, x, y, z); }
void ObjectUtil::GetRotation(SceneObject* obj, float& x, float& y, float& z) { Out(T(obj).EulerAngles(), x, y, z); }
void ObjectUtil::GetRotation(Transform* trans, float& x, float& y, float& z) {
    Out(T(trans).EulerAngles(), x, y, z);
}
void ObjectUtil::GetObjectRotation(SceneObject* obj, float& x, float& y, float& z) { GetRotation(obj, x, y, z); }
void ObjectUtil::GetObjectRotation(Transform* tran, float& x, float& y, float& z) { GetRotation(tran, x, y, z); }
void ObjectUtil::SetLocalRotation(SceneObject* obj, float x, float y, float z) {
    T(obj).SetLocalEulerAngles({x, y, z});
}
void ObjectUtil::SetLocalRotation(Transform* tran, float x, float y, float z) {
    T(tran).SetLocalEulerAngles({x, y, z});
}
void ObjectUtil::GetLocalRotation(SceneObject* obj, float& x, float& y, float& z) {
    Out(T(obj).LocalEulerAngles(), x, y, z);
}
void ObjectUtil::GetLocalRotation(Transform* trans, float& x, float& y, float& z) {
    Out(T(trans).LocalEulerAngles(), x, y, z);
}
void ObjectUtil::GetObjectLocalRotation(SceneObject* obj, float& x, float& y, float& z) {
    GetLocalRotation(obj, x, y, z);
}
void ObjectUtil::GetObjectLocalRotation(Transform* tran, float& x, float& y, float& z) {
    GetLocalRotation(tran, x, y, z);
}
Quaternion ObjectUtil::GetQuaternion(SceneObject* obj) { return T(obj).Rotation(); }
Quaternion ObjectUtil::GetQuaternion(Transform* tran) { return T(tran).Rotation(); }
Engine::Vector3 ObjectUtil::Rotate(Vector3 vec, Quaternion quaternion) { return quaternion.Rotate(vec); }
// Both objects are required: an absent target throws rather than leaving the rotation as it was.
void ObjectUtil::LookAt(SceneObject* obj, SceneObject* target) { T(obj).LookAt(T(target)); }
void ObjectUtil::LookAt(Transform* trans, Transform* target) { T(trans).LookAt(T(target)); }
void ObjectUtil::LookAtPos(SceneObject* obj, Vector3 worldPosition, Vector3 worldUp) {
    T(obj).LookAt(worldPosition, worldUp);
}
void ObjectUtil::LookAtPos(Transform* transform, Vector3 worldPosition, Vector3 worldUp) {
    T(transform).LookAt(worldPosition, worldUp);
}
// Needs no scene object: it works out the rotation that faces `forward` and returns its Euler
// angles for the caller to apply.
void ObjectUtil::LookRotationXYZ(Vector3 forward, Vector3 upwards, float& x, float& y, float& z) {
    Out(Quaternion::LookRotation(forward, upwards).EulerAngles(), x, y, z);
}
void ObjectUtil::SetRotationByUpAndRight(SceneObject* obj, Vector3 upwards, Vector3 rightwards) {
    SetRotationByUpAndRight(&T(obj), upwards, rightwards);
}
void ObjectUtil::SetRotationByUpAndRight(Transform* trans, Vector3 upwards, Vector3 rightwards) {
    // LookRotation needs a forward axis, which is taken as the cross product of the two given
    // directions. The order of the operands matters: swapping them turns the object to face the
    // opposite way.
    T(trans).SetRotation(Quaternion::LookRotation(Vector3::Cross(upwards, rightwards), upwards));
}
void ObjectUtil::SetObjectTransformUp(SceneObject* obj, float x, float y, float z) { T(obj).SetUp({x, y, z}); }

void ObjectUtil::SetForward(Transform* trans, float x, float y, float z) {
    // An absent transform is ignored here, and GetForward below answers zeros for one; the other
    // direction functions throw.
    if (!Absent(trans)) trans->SetForward({x, y, z});
}

void ObjectUtil::GetForward(Transform* t, float& x, float& y, float& z) {
    Out(Absent(t) ? Vector3::Zero() : t->Forward(), x, y, z);
}

// ---- movement and camera ----

void ObjectUtil::MoveToWorldPos(SceneObject* obj, float speed, float x, float y, float z, bool& finish) {
    Transform& t = T(obj);
    Vector3 p = t.Position(), goal{x, y, z};
    float step = Step(speed, Engine::Time::DeltaTime());
    Vector3 next;
    float distance = Vector3::Distance(goal, p);
    // Snapping to the goal within one step prevents overshoot: with 0.2 left and a step of 0.5 the
    // object lands on the goal exactly. It also keeps a zero distance from reaching the division
    // below.
    if (p == goal || distance <= step)
        next = goal;
    else
        next = p + (goal - p) / distance * step;
    t.SetPosition(next);
    // Compares squared lengths, so 1e-10 means within 0.00001 units of the goal.
    finish = (goal - next).SqrMagnitude() < 1e-10f;
}

// Same idea as MoveToWorldPos, but the caller supplies the frame time and reads a code: -1 for an
// absent object, 1 while still on the way, 2 once placed on the target.
int32_t ObjectUtil::TryMove2Target(SceneObject* obj, float targetX, float targetY, float targetZ, float moveSpeed,
                                   float delTime) {
    if (Absent(obj)) return -1;
    Transform& t = obj->GetTransform();
    Vector3 p = t.Position(), target{targetX, targetY, targetZ};
    float d = Vector3::Distance(target, p);
    // Below this distance the direction is zero instead of the result of dividing by a tiny
    // number.
    Vector3 direction = d > 0.00001f ? (target - p) / d : Vector3::Zero();
    float step = Step(moveSpeed, delTime);
    // A zero or negative speed gives a step of 0, so the object stays put and the answer remains 1
    // unless it is already on the target.
    if (d <= step) {
        t.SetPosition(target);
        return 2;
    }
    t.SetPosition(p + direction * step);
    return 1;
}

// Throws when there is no main camera, so LerpCameraPos, which relies on it, throws too.
Engine::Transform* ObjectUtil::GetCameraTran() { return &Require(Engine::Camera::Main())->GetTransform(); }

void ObjectUtil::SetCameraPos(float x, float y, float z) {
    Engine::Camera* camera = Require(Engine::Camera::Main());
    Engine::Debug::Log(camera->ToString());
    camera->GetTransform().SetPosition({x, y, z});
}

void ObjectUtil::LerpCameraPos(float x, float z) {
    Transform& t = *GetCameraTran();
    Vector3 p = t.Position();
    // A fraction of the remaining way, not a fixed step: a 0.02 s frame gives 0.1, so going from 0
    // to 10 reaches 1, then 1.9, slowing as it nears. The clamp makes a frame of 0.2 s or longer
    // land on the target instead of passing it.
    float f = std::clamp(Engine::Time::DeltaTime() * 5.0f, 0.0f, 1.0f);
    // The camera's own height is used as the goal's y, so the move stays level.
    t.SetPosition(Vector3::Lerp(p, {x, p.y, z}, f));
}

// ---- layers, sorting and rendering ----

void ObjectUtil::SetLayerRecursively(SceneObject* obj, int layer) {
    ForEachInTree(*Require(obj), [layer](SceneObject& o) { o.SetLayer(layer); });
}

// Despite the name, the value is a layer number, not a bit mask; it is passed unchanged to
// SetLayer for the whole sub-tree.
void ObjectUtil::SetObjectLayerMaskInChildren(SceneObject* obj, int layerIndex) { SetLayerRecursively(obj, layerIndex); }

// Sets the renderers' sorting layer, which is separate from the object layer that
// SetLayerRecursively changes.
void ObjectUtil::SetObjectLayerInChildren(SceneObject* obj, const std::string& layerName, int sortingOrder) {
    Require(obj);
    auto apply = [&](Engine::Renderer* r) {
        r->SetSortingLayerName(layerName);
        // KeepSortingOrder is a marker value: with it each renderer keeps the order it had and
        // just the layer name changes.
        if (sortingOrder != KeepSortingOrder) r->SetSortingOrder(sortingOrder);
    };
    // The true argument takes in inactive children, so they already have the right layer when they
    // are shown later.
    for (auto* r : obj->GetComponentsInChildren<Engine::MeshRenderer>(true)) apply(r);
    for (auto* r : obj->GetComponentsInChildren<Engine::SpriteRenderer>(true)) apply(r);
    for (auto* r : obj->GetComponentsInChildren<Engine::SkinnedMeshRenderer>(true)) apply(r);
}

// Covers the renderers on this object itself, not on its children; an object with neither kind of
// renderer is left unchanged.
void ObjectUtil::SetObjectLayer(SceneObject* obj, const std::string& layerName) {
    SetMeshObjLayer(obj, layerName);
    SetSpriteObjLayer(obj, layerName);
}

void ObjectUtil::SetMeshObjLayer(SceneObject* obj, const std::string& layerName) {
    if (auto* r = Require(obj)->GetComponent<Engine::MeshRenderer>()) r->SetSortingLayerName(layerName);
}

void ObjectUtil::SetSpriteObjLayer(SceneObject* obj, const std::string& layerName) {
    if (auto* r = Require(obj)->GetComponent<Engine::SpriteRenderer>()) r->SetSortingLayerName(layerName);
}

// Numbers the mesh renderers below `trans`, parent before children, and leaves `trans` itself out.
// `order` is shared by the whole recursion and ends at the next free number: starting at 10, child
// A gets 10, its child A1 gets 11, the next child B gets 12, and the caller gets 13 back.
void ObjectUtil::Set3DUIOrder(Transform* trans, int& order) {
    Transform& t = T(trans);
    for (int i = 0; i < t.ChildCount(); ++i) {
        Transform* child = t.GetChild(i);
        if (auto* r = child->GetSceneObject().GetComponent<Engine::MeshRenderer>()) {
            r->SetSortingOrder(order);
            ++order;
        }
        // Called for a child without a mesh renderer as well: it uses up no number, but renderers
        // beneath it still get theirs.
        Set3DUIOrder(child, order);
    }
}

void ObjectUtil::SetTexture(SceneObject* obj, Engine::Sprite* sp) {
    auto* renderer = Require(obj)->GetComponent<Engine::SpriteRenderer>();
    // A destroyed sprite is turned into a plain null, so ToString is not called on it and the
    // renderer's sprite is cleared.
    if (Absent(sp)) sp = nullptr;
    Engine::Debug::Log((sp ? sp->ToString() : std::string("null")) + " " +
                       (renderer ? renderer->ToString() : std::string("null")));
    // The renderer is checked after the log line, so a missing one appears there as "null" before
    // the exception.
    Require(renderer)->SetSprite(sp);
}

void ObjectUtil::SetObjTextureScaleAndOffset(SceneObject* obj, Engine::Texture* texture, float scaleX, float scaleY,
                                             float offsetX, float offsetY) {
    for (auto* r : Require(obj)->GetComponentsInChildren<Engine::MeshRenderer>(true)) {
        // The first renderer that is enabled and on an active object gets the change and ends the
        // loop; when none qualifies, nothing happens.
        if (!r->Enabled() || !r->GetSceneObject()->ActiveInHierarchy()) continue;
        SetMeshRenderTextureScaleAndOffset(r, texture, scaleX, scaleY, offsetX, offsetY);
        return;
    }
}

void ObjectUtil::SetMeshRenderTextureScaleAndOffset(Engine::MeshRenderer* meshRenderer, Engine::Texture* texture,
                                                    float scaleX, float scaleY, float offsetX, float offsetY) {
    Engine::MaterialPropertyBlock block;
    // The block is filled from the renderer first, because setting it replaces the whole block:
    // starting empty would lose the other properties set there.
    Require(meshRenderer)->GetPropertyBlock(block);
    // An absent texture leaves the current one in place, so the scale and offset can be changed
    // alone.
    if (!Absent(texture)) block.SetTexture("_MainTex", texture);
    // Scale and offset share one vector, x and y for scale, z and w for offset. A zero in either
    // scale therefore skips the offset too: scale 2, 0 with offset 0.5, 0.5 changes nothing here.
    if (scaleX != 0 && scaleY != 0) block.SetVector("_MainTex_ST", {scaleX, scaleY, offsetX, offsetY});
    meshRenderer->SetPropertyBlock(block);
}

void ObjectUtil::UpdateMesh(Engine::Mesh* mesh, const std::vector<float>& vertices, const std::vector<int>& triangles,
                            const std::vector<float>& uvs, const std::vector<float>* colors, bool hasAlpha,
                            const std::vector<float>* uv2, const std::vector<float>* uv3) {
    // Clearing first keeps old triangles from referring to vertices that the new, perhaps shorter,
    // list no longer has; for the same reason vertices are set before triangles.
    Require(mesh)->Clear();
    std::vector<Vector3> points;
    points.reserve(vertices.size() / 3);
    // Three floats make a point and an incomplete last group is dropped: ten floats give three
    // points.
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) points.push_back({vertices[i], vertices[i + 1], vertices[i + 2]});
    mesh->SetVertices(std::move(points));
    mesh->SetTriangles(triangles);
    mesh->SetUVs(0, Pairs(uvs));
    if (colors && !colors->empty()) {
        // Four floats per colour with alpha, three without, where alpha becomes 1. Seven floats
        // without alpha give two colours, and the last value is ignored.
        size_t n = hasAlpha ? 4 : 3;
        std::vector<Engine::Color> out;
        for (size_t i = 0; i + n - 1 < colors->size(); i += n)
            out.push_back({(*colors)[i], (*colors)[i + 1], (*colors)[i + 2], hasAlpha ? (*colors)[i + 3] : 1.0f});
        mesh->SetColors(std::move(out));
    }
    // The two extra coordinate sets are optional: null or empty leaves the channel unset after the
    // Clear above.
    if (uv2 && !uv2->empty()) mesh->SetUVs(1, Pairs(*uv2));
    if (uv3 && !uv3->empty()) mesh->SetUVs(2, Pairs(*uv3));
}

void ObjectUtil::PlayAnim(Engine::Animator* animator, const std::string& stateName, int layer, float normalizedTime) {
    int hash = Engine::Animator::StringToHash(stateName);
    // Checking the state on this very layer first turns an unknown name into a log line instead of
    // a Play call.
    if (Require(animator)->HasState(layer, hash))
        animator->Play(hash, layer, normalizedTime);
    else
        Engine::Debug::Log("找不到StateName:" + stateName);
}

// ---- UI objects ----

namespace {
// Separates two kinds of absence: a null UI object throws, while one without a display object
// gives null, which the setters below treat as nothing to do and the getters as position zero.
Engine::Transform* DisplayTransform(Engine::UI::UIObject* obj) {
    Engine::SceneObject* display = Require(obj)->DisplayObject();
    return display ? &display->GetTransform() : nullptr;
}
}  // namespace

void ObjectUtil::SetUIObjectLocalPosition(UIObject* obj, float x, float y, float z) {
    if (Transform* t = DisplayTransform(obj)) t->SetLocalPosition({x, y, z});
}

void ObjectUtil::SetUIObjectPosition(UIObject* obj, float x, float y, float z) {
    if (Transform* t = DisplayTransform(obj)) t->SetPosition({x, y, z});
}

void ObjectUtil::AddUIObjectPosition(UIObject* obj, float x, float y, float z) {
    // Adds to the current world position, so repeated calls accumulate: adding 1 on x three times
    // moves the object by 3.
    if (Transform* t = DisplayTransform(obj)) t->SetPosition(t->Position() + Vector3{x, y, z});
}

void ObjectUtil::GetUIObjectLocalPosition(UIObject* obj, float& x, float& y, float& z) {
    Transform* t = DisplayTransform(obj);
    // Zeros may mean a missing display object as well as a real position at the origin.
    Out(t ? t->LocalPosition() : Vector3::Zero(), x, y, z);
}

void ObjectUtil::GetUIObjectPosition(UIObject* obj, float& x, float& y, float& z) {
    Transform* t = DisplayTransform(obj);
    Out(t ? t->Position() : Vector3::Zero(), x, y, z);
}

void ObjectUtil::SetUIObjectLayer(UIObject* obj, const std::string& layerName) {
    // Reaches the renderers on the display object itself, since SetObjectLayer does not go into
    // children.
    if (Engine::SceneObject* display = Require(obj)->DisplayObject()) SetObjectLayer(display, layerName);
}

void ObjectUtil::GetLocalToGlobalPosXY(UIObject* obj, float localX, float localY, float& globalX, float& globalY) {
    // A null UI object gives 0, 0 here and in the reverse conversion below, whereas the position
    // functions above throw for it.
    Engine::Vector2 g = obj ? obj->LocalToGlobal({localX, localY}) : Engine::Vector2{};
    globalX = g.x;
    globalY = g.y;
}

void ObjectUtil::GetUIObjectGlobalToLocalPosXY(UIObject* obj, float globalX, float globalY, float& localX,
                                               float& localY) {
    Engine::Vector2 l = obj ? obj->GlobalToLocal({globalX, globalY}) : Engine::Vector2{};
    localX = l.x;
    localY = l.y;
}

}  // namespace Norvane
