#pragma once
// Visibility and distance bands of a list of bounding spheres as seen from a camera. A group made while a player
// runs is evaluated by that player once a frame, after the late updates: each sphere is tested against the view
// frustum of the target camera and its distance band from the reference point is found, and the state-changed
// callback hears of every sphere whose visibility or band changed, with the previous and the current state.
// `Evaluate` does the same at once; `Fire` delivers a state change as given.
//
// Threads: main thread only. Failures: a group without a live target camera (none set, or destroyed) is not
// evaluated: its spheres keep their last states and no callback runs; a missing or destroyed reference point
// measures from the origin. An exception from the callback reaches the caller of `Evaluate` (the player logs it
// and goes on with the next group). Ownership: the camera and the reference point are held weakly; the sphere
// list is the caller's and must outlive its use here. A group is disposed, never destroyed, from inside its own
// callback.
#include <functional>
#include <vector>

#include "Engine/MathTypes.h"
#include "Engine/Object.h"
#include "Engine/TransformRef.h"

namespace Engine {

class Camera;
class CullingGroupSet;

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
    bool operator==(const CullingGroupEvent&) const = default;
};

class CullingGroup {
public:
    // Joins the running player's evaluation (when a player runs).
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    Ref<Camera> targetCamera;
    std::function<void(const CullingGroupEvent&)> onStateChanged;

    void SetBoundingSpheres(const BoundingSphere* spheres) { m_Spheres = spheres; }
    // New spheres start invisible in band 0.
    void SetBoundingSphereCount(int count);
    int BoundingSphereCount() const { return m_Count; }
    // Band b holds the spheres whose distance (to their surface) is above b of these, in increasing order.
    void SetBoundingDistances(std::vector<float> distances) { m_Distances = std::move(distances); }
    const std::vector<float>& BoundingDistances() const { return m_Distances; }
    void SetDistanceReferencePoint(Transform* point) { m_Reference = point; }
    bool IsVisible(int index) const;
    int GetDistance(int index) const;
    void Evaluate();
    void Fire(const CullingGroupEvent& e);
    // Leaves the player's evaluation; the group reports nothing afterwards.
    void Dispose();
    bool IsDisposed() const { return m_Disposed; }

private:
    friend class CullingGroupSet;
    void Leave();

    const BoundingSphere* m_Spheres = nullptr;
    int m_Count = 0;
    std::vector<float> m_Distances;
    TransformRef m_Reference;
    std::vector<bool> m_Visible;
    std::vector<int> m_Band;
    bool m_Disposed = false;
    bool m_Firing = false;
    CullingGroupSet* m_Set = nullptr;  // the player's groups, which evaluate this one; cleared when it ends first
};

// The culling groups one player evaluates (the player owns it, SceneHost::CullingGroups()). Main thread only.
// Evaluate() evaluates every group in the order they joined; a group made by a callback joins at the end and is
// evaluated in the same pass, one that leaves during it is skipped. An exception from a group's callback is
// logged at exception severity and the next group goes on. Release() lets every group go (they are evaluated no
// more); the groups themselves belong to their makers.
class CullingGroupSet {
public:
    CullingGroupSet() = default;
    CullingGroupSet(const CullingGroupSet&) = delete;
    CullingGroupSet& operator=(const CullingGroupSet&) = delete;
    ~CullingGroupSet() { Release(); }
    void Evaluate();
    void Release();

private:
    friend class CullingGroup;
    std::vector<CullingGroup*> m_Groups;  // empty slots are groups that left during an evaluation
};

}  // namespace Engine
