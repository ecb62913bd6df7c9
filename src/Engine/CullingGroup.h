#pragma once
// Visibility and distance bands of a list of bounding spheres as seen from a camera. The player does no real
// culling: `Evaluate` computes each sphere's distance band from the reference point (all spheres count as
// visible) and reports changes, and `Fire` delivers a state change as given (tests drive visibility with it).
// The sphere list is the caller's and must outlive its use here. Main thread only.
#include <functional>
#include <vector>

#include "Engine/MathTypes.h"

namespace Engine {

class Camera;
class Transform;

struct BoundingSphere {
    Vector3 position;
    float radius = 0;
    bool operator==(const BoundingSphere&) const = default;
};

struct CullingGroupEvent {
    int index = 0;
    bool isVisible = false;
    bool wasVisible = false;
    int currentDistance = 0;
    int previousDistance = 0;
    bool HasBecomeVisible() const { return isVisible && !wasVisible; }
    bool HasBecomeInvisible() const { return !isVisible && wasVisible; }
};

class CullingGroup {
public:
    Camera* targetCamera = nullptr;
    std::function<void(const CullingGroupEvent&)> onStateChanged;

    void SetBoundingSpheres(const BoundingSphere* spheres) { m_Spheres = spheres; }
    void SetBoundingSphereCount(int count);
    int BoundingSphereCount() const { return m_Count; }
    void SetBoundingDistances(std::vector<float> distances) { m_Distances = std::move(distances); }
    const std::vector<float>& BoundingDistances() const { return m_Distances; }
    void SetDistanceReferencePoint(Transform* point) { m_Reference = point; }
    bool IsVisible(int index) const;
    int GetDistance(int index) const;
    void Evaluate();
    void Fire(const CullingGroupEvent& e);
    void Dispose();
    bool IsDisposed() const { return m_Disposed; }

private:
    const BoundingSphere* m_Spheres = nullptr;
    int m_Count = 0;
    std::vector<float> m_Distances;
    Transform* m_Reference = nullptr;
    std::vector<bool> m_Visible;
    std::vector<int> m_Band;
    bool m_Disposed = false;
};

}  // namespace Engine
