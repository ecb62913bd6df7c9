/*
 * Implements helpers that find or add components, test scene membership, set layers through a
 * hierarchy, edit one axis of a transform and turn it on the ground plane. The axis helpers all go
 * through one function that reads a vector property, changes one component and writes the vector
 * back. Turning builds a quaternion from a forward and an up direction. The layer change gathers
 * the hierarchy into a static list that is shared between calls and must be empty when a call
 * begins.
 */
#include "BuiltinAOT/Framework/Utility/EngineExtension.h"

#include <cmath>
#include <vector>

namespace ZK::FW {
namespace {

// Scratch list for SetLayerRecursively. It lives as long as the process, so its storage is reused
// from call to call.
std::vector<Engine::Transform*>& CachedTransforms() {
    static std::vector<Engine::Transform*> cached;
    return cached;
}

// Depth first, each parent before its children, with the starting transform itself at the front.
// The list is appended to and not cleared here.
void Collect(Engine::Transform& t, std::vector<Engine::Transform*>& out) {
    out.push_back(&t);
    for (int i = 0; i < t.ChildCount(); ++i) Collect(*t.GetChild(i), out);
}

// The rotation that looks along `forward` (a unit vector) with `up` as the up direction.
Engine::Quaternion LookRotation(Engine::Vector3 forward, Engine::Vector3 up) {
    auto cross = [](Engine::Vector3 a, Engine::Vector3 b) {
        return Engine::Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // Vectors no longer than 1e-5 become exactly zero instead of being divided by a tiny length.
    // The equality tests below rely on that exact zero.
    auto normalise = [](Engine::Vector3 v) {
        float m = v.Magnitude();
        return m > 1e-5f ? v * (1.0f / m) : Engine::Vector3{};
    };
    Engine::Vector3 f = normalise(forward);
    // No direction to look along, so there is no turn.
    if (f == Engine::Vector3{}) return Engine::Quaternion::Identity();
    // The order of the operands sets the handedness: up (0,1,0) with forward (0,0,1) gives right
    // (1,0,0). Swapping them would mirror the axes.
    Engine::Vector3 r = normalise(cross(up, f));
    // Forward parallel to up leaves the right axis undefined, so the x axis stands in for it.
    if (r == Engine::Vector3{}) r = {1, 0, 0};
    // Recomputed from the other two axes, because the given up need not be perpendicular to
    // forward.
    Engine::Vector3 u = cross(f, r);
    // Rotation matrix columns: r, u, f.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    Engine::Quaternion q;
    // The trace equals 4w² - 1. Each branch below takes the root for a component that is large
    // enough, because the other three are divided by it and a value near zero would ruin them.
    float trace = m00 + m11 + m22;
    if (trace > 0) {
        // s is 4w. Facing +x with up +y, the trace is 1 and s is about 2.83, so w and y are both
        // about 0.707: a quarter turn about y.
        float s = std::sqrt(trace + 1.0f) * 2;
        q.w = 0.25f * s;
        q.x = (m21 - m12) / s;
        q.y = (m02 - m20) / s;
        q.z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        // Here x is the largest of the three vector components and s is 4x; the remaining branches
        // do the same for y and z.
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q.w = (m21 - m12) / s;
        q.x = 0.25f * s;
        q.y = (m01 + m10) / s;
        q.z = (m02 + m20) / s;
    } else if (m11 > m22) {
        // A half turn lands here: facing -z with up +y, the diagonal is -1, 1, -1 and s is 4,
        // which gives y = 1 and w = 0.
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q.w = (m02 - m20) / s;
        q.x = (m01 + m10) / s;
        q.y = 0.25f * s;
        q.z = (m12 + m21) / s;
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q.w = (m10 - m01) / s;
        q.x = (m02 + m20) / s;
        q.y = (m12 + m21) / s;
        q.z = 0.25f * s;
    }
    return q;
}

// Sets (or adds to) one axis of a transform's vector property.
void Edit(Engine::Transform& t, Engine::Vector3 (Engine::Transform::*get)() const,
          void (Engine::Transform::*set)(Engine::Vector3), float Engine::Vector3::*axis, float value, bool add) {
    // The getter returns the vector by value, so a change to one axis takes effect only through
    // the setter call below. The other two axes are written back as they were read.
    Engine::Vector3 v = (t.*get)();
    v.*axis = add ? v.*axis + value : value;
    (t.*set)(v);
}

}  // namespace

Engine::Component* EngineExtension::GetOrAddComponent(Engine::SceneObject& sceneObject, const Engine::Type* type) {
    if (Engine::Component* c = sceneObject.GetComponent(type)) return c;
    return sceneObject.AddComponent(type);
}

bool EngineExtension::InScene(const Engine::SceneObject* sceneObject) {
    // Has to come first, as the next line dereferences the object.
    if (Engine::IsNull(sceneObject)) return false;
    Engine::Scene scene = sceneObject->GetScene();
    // A loaded scene with an empty name does not count.
    return scene.IsLoaded() && !scene.Name().empty();
}

void EngineExtension::SetLayerRecursively(Engine::SceneObject& sceneObject, int layer) {
    auto& cached = CachedTransforms();
    // The hierarchy is gathered completely before the first layer is changed.
    Collect(sceneObject.GetTransform(), cached);
    for (Engine::Transform* t : cached) t->GetSceneObject().SetLayer(layer);
    // Without this the next call would also change the layer of this call's objects, through
    // pointers that may have gone stale by then.
    cached.clear();
}

// In this group the final argument tells Edit to replace the axis (false) or add to it (true). The
// getter and setter passed must belong to the same property, or one property would be copied into
// another.
void EngineExtension::SetPositionX(Engine::Transform& t, float v) { Edit(t, &Engine::Transform::Position, &Engine::Transform::SetPosition, &Engine::Vector3::x, v, false); }
void EngineExtension::SetPositionY(Engine::Transform& t, float v) { Edit(t, &Engine::Transform::Position, &Engine::Transform::SetPosition, &Engine::Vector3::y, v, false); }
void EngineExtension::SetPositionZ(Engine::Transform& t, float v) { Edit(t, &Engine::Transform::Position, &Engine::Transform::SetPosition, &Engine::Vector3::z, v, false); }
void EngineExtension::AddPositionX(Engine::Transform& t, float d) { Edit(t, &Engine::Transform::Position, &Engine::Transform::SetPosition, &Engine::Vector3::x, d, true); }
void EngineExtension::AddPositionY(Engine::Transform& t, float d) { Edit(t, &Engine::Transform::Position, &Engine::Transform::SetPosition, &Engine::Vector3::y, d, true); }
void EngineExtension::AddPositionZ(Engine::Transform& t, float d) { Edit(t, &Engine::Transform::Position, &Engine::Transform::SetPosition, &Engine::Vector3::z, d, true); }
// The same pattern on the position relative to the parent.
void EngineExtension::SetLocalPositionX(Engine::Transform& t, float v) { Edit(t, &Engine::Transform::LocalPosition, &Engine::Transform::SetLocalPosition, &Engine::Vector3::x, v, false); }
void EngineExtension::SetLocalPositionY(Engine::Transform& t, float v) { Edit(t, &Engine::Transform::LocalPosition, &Engine::Transform::SetLocalPosition, &Engine::Vector3::y, v, false); }
void EngineExtension::SetLocalPositionZ(Engine::Transform& t, float v) { Edit(t, &Engine::Transform::LocalPosition, &Engine::Transform::SetLocalPosition, &Engine::Vector3::z, v, false); }
void EngineExtension::AddLocalPositionX(Engine::Transform& t, float d) { Edit(t, &Engine::Transform::LocalPosition, &Engine::Transform::SetLocalPosition, &Engine::Vector3::x, d, true); }
void EngineExtension::AddLocalPositionY(Engine::Transform& t, float d) { Edit(t, &Engine::Transform::LocalPosition, &Engine::Transform::SetLocalPosition, &Engine::Vector3::y, d, true); }
void EngineExtension::AddLocalPositionZ(Engine::Transform& t, float d) { Edit(t, &Engine::Transform::LocalPosition, &Engine::Transform::SetLocalPosition, &Engine::Vector3::z, d, true); }
// The same pattern on the local scale. The Add variants add to the factor and do not multiply it:
// a scale of 2 with a delta of 0.5 becomes 2.5.
void EngineExtension::SetLocalScaleX(Engine::Transform& t, float v) { Edit(t, &Engine::Transform::LocalScale, &Engine::Transform::SetLocalScale, &Engine::Vector3::x, v, false); }
void EngineExtension::SetLocalScaleY(Engine::Transform& t, float v) { Edit(t, &Engine::Transform::LocalScale, &Engine::Transform::SetLocalScale, &Engine::Vector3::y, v, false); }
void EngineExtension::SetLocalScaleZ(Engine::Transform& t, float v) { Edit(t, &Engine::Transform::LocalScale, &Engine::Transform::SetLocalScale, &Engine::Vector3::z, v, false); }
void EngineExtension::AddLocalScaleX(Engine::Transform& t, float d) { Edit(t, &Engine::Transform::LocalScale, &Engine::Transform::SetLocalScale, &Engine::Vector3::x, d, true); }
void EngineExtension::AddLocalScaleY(Engine::Transform& t, float d) { Edit(t, &Engine::Transform::LocalScale, &Engine::Transform::SetLocalScale, &Engine::Vector3::y, d, true); }
void EngineExtension::AddLocalScaleZ(Engine::Transform& t, float d) { Edit(t, &Engine::Transform::LocalScale, &Engine::Transform::SetLocalScale, &Engine::Vector3::z, d, true); }

void EngineExtension::LookAt2D(Engine::Transform& t, const Engine::Vector2& point) {
    Engine::Vector3 position = t.Position();
    // The point's y is a world z, and the height difference is left at 0 so the transform does not
    // tilt. From (1, 7, 1) to the point (4, 5) the direction is (3, 0, 4), with length 5 and
    // forward (0.6, 0, 0.8).
    Engine::Vector3 direction{point.x - position.x, 0, point.y - position.z};
    float length = direction.Magnitude();
    if (length <= 0) return;
    Engine::Vector3 forward = length > 1e-5f ? direction * (1.0f / length) : Engine::Vector3{};
    t.SetRotation(LookRotation(forward, {0, 1, 0}));
}

}  // namespace ZK::FW
