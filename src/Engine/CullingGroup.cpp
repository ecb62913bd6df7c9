// Frustum tests, distance bands and state-change delivery; the player's once-a-frame evaluation of its groups.
#include "Engine/CullingGroup.h"

#include <algorithm>
#include <array>
#include <string>

#include "Engine/Camera.h"
#include "Engine/Log.h"
#include "Engine/SceneHost.h"
#include "Engine/SceneObject.h"

namespace Engine {

namespace {

// The six planes (a, b, c, d), normals pointing inwards and of unit length, of the volume that a clip matrix
// (projection times view) maps into -w..w: left, right, bottom, top, near, far.
std::array<Vector4, 6> FrustumPlanes(const Matrix4x4& clip) {
    auto row = [&](int r) { return Vector4{clip(r, 0), clip(r, 1), clip(r, 2), clip(r, 3)}; };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Vector4 a, Vector4 b, float s) { return Vector4{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w}; };
    std::array<Vector4, 6> planes = {add(r3, r0, 1), add(r3, r0, -1), add(r3, r1, 1),
                                     add(r3, r1, -1), add(r3, r2, 1), add(r3, r2, -1)};
    for (Vector4& p : planes) {
        float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // A degenerate camera (no extent) sees nothing: its plane rejects every sphere.
        p = length > 0 ? Vector4{p.x / length, p.y / length, p.z / length, p.w / length} : Vector4{0, 0, 0, -1e30f};
    }
    return planes;
}

// Inside or touching every plane (a NaN position or radius is outside).
bool Intersects(const std::array<Vector4, 6>& planes, const BoundingSphere& s) {
    for (const Vector4& p : planes)
        if (!(p.x * s.position.x + p.y * s.position.y + p.z * s.position.z + p.w >= -s.radius)) return false;
    return true;
}

}  // namespace

CullingGroup::CullingGroup() {
    if (SceneHost* host = SceneHost::Current()) {
        m_Set = &host->CullingGroups();
        m_Set->m_Groups.push_back(this);
    }
}

CullingGroup::~CullingGroup() { Leave(); }

void CullingGroup::Leave() {
    if (!m_Set) return;
    // The set drops the empty slot after its evaluation, which may be running now.
    auto& groups = m_Set->m_Groups;
    std::replace(groups.begin(), groups.end(), this, static_cast<CullingGroup*>(nullptr));
    m_Set = nullptr;
}

void CullingGroup::SetBoundingSphereCount(int count) {
    // A negative count becomes zero. Resizing keeps the state of the remaining spheres, and new
    // ones start invisible in band 0, so their first Evaluate reports them as having become
    // visible.
    m_Count = count < 0 ? 0 : count;
    m_Visible.resize(static_cast<size_t>(m_Count), false);
    m_Band.resize(static_cast<size_t>(m_Count), 0);
}

bool CullingGroup::IsVisible(int index) const {
    return index >= 0 && index < m_Count && m_Visible[static_cast<size_t>(index)];
}

int CullingGroup::GetDistance(int index) const {
    return index >= 0 && index < m_Count ? m_Band[static_cast<size_t>(index)] : 0;
}

void CullingGroup::Evaluate() {
    if (m_Disposed || !m_Spheres) return;
    Camera* camera = targetCamera.Get();
    if (!camera) return;
    std::array<Vector4, 6> planes = FrustumPlanes(camera->ProjectionMatrix() * camera->WorldToCameraMatrix());
    Transform* reference = m_Reference.Get();
    Vector3 origin = reference ? reference->Position() : Vector3::Zero();
    // The callback may dispose the group, or change its sphere list or count: both are read again each time.
    for (int i = 0; i < m_Count && !m_Disposed && m_Spheres; ++i) {
        const BoundingSphere s = m_Spheres[i];
        float d = Vector3::Distance(s.position, origin) - s.radius;
        int band = 0;
        while (band < static_cast<int>(m_Distances.size()) && d > m_Distances[static_cast<size_t>(band)]) ++band;
        CullingGroupEvent e{i, Intersects(planes, s), IsVisible(i), band, GetDistance(i)};
        if (e.isVisible != e.wasVisible || e.currentDistance != e.previousDistance) Fire(e);
    }
}

void CullingGroup::Fire(const CullingGroupEvent& e) {
    if (m_Disposed || e.index < 0 || e.index >= m_Count) return;
    m_Visible[static_cast<size_t>(e.index)] = e.isVisible;
    m_Band[static_cast<size_t>(e.index)] = e.currentDistance;
    if (!onStateChanged) return;
    // A callback that disposes the group must not destroy itself while it runs: the group lets go of it after.
    struct Firing {
        CullingGroup& group;
        explicit Firing(CullingGroup& g) : group(g) { group.m_Firing = true; }
        ~Firing() {
            group.m_Firing = false;
            if (group.m_Disposed) group.onStateChanged = nullptr;
        }
    } firing(*this);
    onStateChanged(e);
}

void CullingGroup::Dispose() {
    m_Disposed = true;
    if (!m_Firing) onStateChanged = nullptr;
    m_Spheres = nullptr;
    Leave();
}

// ---- the player's evaluation --------------------------------------------------------------------------------

void CullingGroupSet::Evaluate() {
    // Groups made by a callback join at the end and are evaluated in this pass; groups that leave leave a slot.
    for (size_t i = 0; i < m_Groups.size(); ++i) {
        CullingGroup* group = m_Groups[i];
        if (!group) continue;
        try {
            group->Evaluate();
        } catch (const std::exception& e) {
            Debug::LogException(std::string(e.what()) + " (in a culling group's state-changed callback)");
        } catch (...) {
            Debug::LogException("unknown exception (in a culling group's state-changed callback)");
        }
    }
    std::erase(m_Groups, nullptr);
}

void CullingGroupSet::Release() {
    for (CullingGroup* group : m_Groups)
        if (group) group->m_Set = nullptr;
    m_Groups.clear();
}

}  // namespace Engine
