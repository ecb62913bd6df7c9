// Distance bands and state-change delivery.
#include "Engine/CullingGroup.h"

#include "Engine/SceneObject.h"

namespace Engine {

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
    Vector3 reference = m_Reference ? m_Reference->Position() : Vector3::Zero();
    for (int i = 0; i < m_Count; ++i) {
        const BoundingSphere& s = m_Spheres[i];
        // Measured to the sphere's surface, so it is negative inside. With limits 10 and 20, a
        // centre 25 away and radius 3 give 22 and band 2; exactly 10 stays in band 0. The limits
        // must ascend, as the search stops at the first one not exceeded.
        float d = Vector3::Distance(s.position, reference) - s.radius;
        int band = 0;
        while (band < static_cast<int>(m_Distances.size()) && d > m_Distances[static_cast<size_t>(band)]) ++band;
        CullingGroupEvent e{i, true, IsVisible(i), band, GetDistance(i)};
        if (e.isVisible != e.wasVisible || e.currentDistance != e.previousDistance) Fire(e);
    }
}

void CullingGroup::Fire(const CullingGroupEvent& e) {
    if (m_Disposed || e.index < 0 || e.index >= m_Count) return;
    // Stored before the callback, so a handler that asks IsVisible or GetDistance gets the new
    // state.
    m_Visible[static_cast<size_t>(e.index)] = e.isVisible;
    m_Band[static_cast<size_t>(e.index)] = e.currentDistance;
    if (onStateChanged) onStateChanged(e);
}

void CullingGroup::Dispose() {
    m_Disposed = true;
    onStateChanged = nullptr;
    m_Spheres = nullptr;
}

}  // namespace Engine
