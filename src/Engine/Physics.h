#pragma once
// Ray casts against box colliders. A box collider is an axis-aligned box around its scene object's world
// position: its size scaled by the object's world scale, shifted by its centre. Rotations are not applied.
#include <limits>
#include <optional>
#include <vector>

#include "Engine/Component.h"
#include "Engine/MathTypes.h"

namespace Engine {

class BoxCollider : public Component {
public:
    Vector3 center{};
    Vector3 size{1, 1, 1};
    bool enabled = true;
    void DeclareFields(Fields& fields) override {
        fields.Field("enabled", enabled);
        std::vector<float> cv{center.x, center.y, center.z}, sv{size.x, size.y, size.z};
        fields.Field("center", cv);
        fields.Field("size", sv);
        if (cv.size() == 3) center = {cv[0], cv[1], cv[2]};
        if (sv.size() == 3) size = {sv[0], sv[1], sv[2]};
    }
};

struct RaycastHit {
    BoxCollider* collider = nullptr;
    Vector3 point{};
    float distance = 0;
};

class Physics {
public:
    // The nearest box hit by the ray from `origin` along `direction` within `maxDistance`; nullopt when none
    // (and for a zero direction). Only enabled colliders of active objects in loaded scenes count.
    static std::optional<RaycastHit> Raycast(Vector3 origin, Vector3 direction,
                                             float maxDistance = std::numeric_limits<float>::infinity());
};

}  // namespace Engine
