/*
 * Keeps the transform tree and the component lists of scene objects and reports changes to the
 * running player through SceneHost. A transform stores its pose relative to its parent; world
 * values are worked out on each call by recursing up the parent links, so no cached value can go
 * stale. SetParent changes the parent link and the child lists together. Activity is derived in
 * the same way: an object holds its own flag, the effective state comes from walking the
 * ancestors, and it is compared before and after a change to decide whether the player is told.
 */
#include "Engine/SceneObject.h"

#include <algorithm>

#include "Engine/Log.h"
#include "Engine/SceneHost.h"

namespace Engine {

// ---- Transform ----------------------------------------------------------------------------------------------

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_Parent) return;
    // Walks up from the new parent. Meeting this transform there would close a loop, and the
    // upward walks in this class would then never end.
    for (Transform* p = parent; p; p = p->m_Parent)
        if (p == this) {
            Debug::LogError("Cannot make a scene object a child of itself or of its own descendant.");
            return;
        }
    // World pose and activity are derived through m_Parent, so they must be read before the old
    // link is cut.
    Vector3 worldPos = Position();
    Quaternion worldRot = Rotation();
    Vector3 worldScale = LossyScale();
    bool wasActive = m_Owner.ActiveInHierarchy();
    if (m_Parent) {
        auto& siblings = m_Parent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    SceneHost* player = SceneHost::Current();
    bool wasRoot = m_Parent == nullptr;
    m_Parent = parent;
    if (parent) parent->m_Children.push_back(this);
    // Called only when the object becomes a root or stops being one; a move from one parent to
    // another does not reach it.
    if (player && wasRoot != (parent == nullptr)) player->ReparentRoot(m_Owner, parent == nullptr);
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        // The world scale is divided by the new parent's, axis by axis: 6 under a parent of 2
        // gives a local 3. An axis on which the parent has 0 gets 0 instead of a division by zero.
        Vector3 ps = parent ? parent->LossyScale() : Vector3::One();
        m_LocalScale = {ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0,
                        ps.z != 0 ? worldScale.z / ps.z : 0};
    }
    // Compared last, so the player is called with links and pose already final. An active object
    // moved under an inactive parent goes from true to false here.
    bool nowActive = m_Owner.ActiveInHierarchy();
    if (player && wasActive != nowActive) player->OnActivationChanged(m_Owner, nowActive);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) throw std::out_of_range("Transform child out of bounds");
    return m_Children[static_cast<size_t>(index)];
}

Transform* Transform::Find(const std::string& path) const {
    const Transform* current = this;
    size_t start = 0;
    // Goes down one level per path part: "a/b" takes the child a, then its child b. The first
    // child of a name wins, and a later namesake is not tried.
    while (current && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (Transform* child : current->m_Children)
            if (child->m_Owner.Name() == part) {
                next = child;
                break;
            }
        current = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(current == this ? nullptr : current);
}

int Transform::GetSiblingIndex() const {
    if (!m_Parent) return 0;
    auto& s = m_Parent->m_Children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!m_Parent) return;
    auto& s = m_Parent->m_Children;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // The clamp follows the removal, so the index counts places among the other siblings: with
    // three children two remain, and 9 becomes 2, the end.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

Transform* Transform::Root() {
    Transform* t = this;
    while (t->m_Parent) t = t->m_Parent;
    return t;
}

bool Transform::IsChildOf(const Transform* parent) const {
    for (const Transform* t = this; t; t = t->m_Parent)
        if (t == parent) return true;
    return false;
}

Quaternion Transform::Rotation() const { return m_Parent ? m_Parent->Rotation() * m_LocalRotation : m_LocalRotation; }

void Transform::SetRotation(Quaternion world) {
    // Solves world = parent * local for local, hence the inverse on the left.
    m_LocalRotation = m_Parent ? m_Parent->Rotation().Inverse() * world : world;
}

Vector3 Transform::LossyScale() const {
    return m_Parent ? m_Parent->LossyScale().Scale(m_LocalScale) : m_LocalScale;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    // Scale, rotation, translation, then the same steps in the parent. With position x 1, scale 2
    // and no rotation, local x 3 becomes 3 * 2 + 1 = 7.
    Vector3 p = m_LocalRotation.Rotate(local.Scale(m_LocalScale)) + m_LocalPosition;
    return m_Parent ? m_Parent->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // Undoes TransformPoint in the opposite order, outermost ancestor first: x 7 becomes (7 - 1) /
    // 2 = 3. An axis of scale 0 cannot be undone and gives 0.
    Vector3 p = m_Parent ? m_Parent->InverseTransformPoint(world) : world;
    p = m_LocalRotation.Inverse().Rotate(p - m_LocalPosition);
    return {m_LocalScale.x != 0 ? p.x / m_LocalScale.x : 0, m_LocalScale.y != 0 ? p.y / m_LocalScale.y : 0,
            m_LocalScale.z != 0 ? p.z / m_LocalScale.z : 0};
}

Vector3 Transform::Position() const { return m_Parent ? m_Parent->TransformPoint(m_LocalPosition) : m_LocalPosition; }

void Transform::SetPosition(Vector3 world) {
    m_LocalPosition = m_Parent ? m_Parent->InverseTransformPoint(world) : world;
}

void Transform::SetUp(Vector3 direction) {
    Vector3 from = Up(), to = direction.Normalized();
    if (to == Vector3::Zero()) return;
    float d = Vector3::Dot(from, to);
    Quaternion turn;
    if (d < -0.999999f) {
        // Opposite: half a turn about the right axis, which is perpendicular to up.
        turn = Quaternion::AngleAxis(180.0f, Right());
    } else {
        Vector3 c = Vector3::Cross(from, to);
        // Normalizing the cross product with 1 + d gives the half-angle quaternion without
        // trigonometry: at 90 degrees both parts have length 1 and become about 0.707, the cosine
        // of 45. Near d = -1 both vanish, which is why that case is split off.
        turn = Quaternion{c.x, c.y, c.z, 1 + d}.Normalized();
    }
    // The turn is expressed in world space, so it multiplies from the left.
    SetRotation((turn * Rotation()).Normalized());
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
    Vector3 dir = worldPosition - Position();
    // A target nearer than 1e-5 units gives no usable direction, so the rotation stays as it is.
    if (dir.SqrMagnitude() < 1e-10f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

Matrix4x4 Transform::LocalToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return m_Parent ? m_Parent->LocalToWorldMatrix() * local : local;
}

// ---- SceneObject ---------------------------------------------------------------------------------------------

SceneObject::SceneObject(std::string name) : Object(std::move(name)), m_Transform(*this) {}
SceneObject::~SceneObject() = default;

std::shared_ptr<SceneObject> SceneObject::Create(std::string name) {
    SceneHost* p = SceneHost::Current();
    // Creation throws without a player, whereas Find below just returns nullptr.
    if (!p) throw std::logic_error("scene objects need a running player");
    return p->CreateSceneObject(std::move(name));
}

SceneObject* SceneObject::Find(const std::string& name) {
    SceneHost* p = SceneHost::Current();
    return p ? p->FindSceneObject(name) : nullptr;
}

bool SceneObject::ActiveInHierarchy() const {
    for (const Transform* t = &m_Transform; t; t = t->m_Parent)
        if (!t->m_Owner.m_ActiveSelf) return false;
    return !IsDestroyed();
}

void SceneObject::SetActive(bool active) {
    if (m_ActiveSelf == active || IsDestroyed()) return;
    bool before = ActiveInHierarchy();
    m_ActiveSelf = active;
    bool after = ActiveInHierarchy();
    // Under an inactive parent the flag changes but the effective state stays false, so the player
    // is not called.
    if (before != after)
        if (SceneHost* p = SceneHost::Current()) p->OnActivationChanged(*this, after);
}

Component* SceneObject::Attach(std::shared_ptr<Component> component) {
    if (IsDestroyed()) {
        Debug::LogError("Cannot add a component to the destroyed scene object " + Name());
        return nullptr;
    }
    // Owner and name are set and the component is stored before the player hears of it, so
    // registration sees it fully attached.
    component->m_SceneObject = this;
    component->SetName(Name());
    Component* raw = component.get();
    m_Components.push_back(std::move(component));
    if (SceneHost* p = SceneHost::Current()) p->RegisterComponent(*raw);
    return raw;
}

Component* SceneObject::AddComponent(const Type* type) {
    if (!type || !TypeOf<Component>()->IsAssignableFrom(type) || !type->CanCreateInstance()) {
        Debug::LogError("AddComponent asking for invalid type " + (type ? type->FullName() : std::string("null")));
        return nullptr;
    }
    std::unique_ptr<Typed> instance = type->CreateInstance();
    auto* c = dynamic_cast<Component*>(instance.get());
    if (!c) {
        Debug::LogError("AddComponent asking for invalid type " + type->FullName());
        return nullptr;
    }
    // Ownership passes from the unique_ptr to the shared_ptr only after the cast has succeeded; on
    // the failure path above, the unique_ptr still frees the instance.
    instance.release();
    return Attach(std::shared_ptr<Component>(c));
}

Component* SceneObject::GetComponent(const Type* type) const {
    if (!type) return nullptr;
    // Components are searched in the order they were attached, and destroyed ones still in the
    // list are passed over.
    for (auto& c : m_Components)
        if (!c->IsDestroyed() && type->IsInstanceOfType(c.get())) return c.get();
    return nullptr;
}

void SceneObject::MarkDontDestroyOnLoad() {
    if (SceneHost* p = SceneHost::Current()) p->MoveToDontDestroyOnLoad(*this);
}

void SceneObject::OnObjectDestroy() { Object::OnObjectDestroy(); }

void SceneObject::CollectHierarchy(std::vector<SceneObject*>& out) {
    // Appends without clearing `out`, each parent before its children.
    out.push_back(this);
    for (Transform* child : m_Transform.m_Children) child->m_Owner.CollectHierarchy(out);
}

}  // namespace Engine
