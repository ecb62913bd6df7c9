/*
 * Finds the nearest enabled box along a ray by testing each box of the searchable scenes in turn
 * and keeping the closest hit so far. Each test narrows the stretch of the ray that lies inside
 * the box, one axis at a time.
 */
#include "Engine/Physics.h"

#include <algorithm>
#include <cmath>

#include "Engine/SceneHost.h"
#include "Engine/SceneObject.h"

namespace Engine {

std::optional<RaycastHit> Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance) {
    SceneHost* player = SceneHost::Current();
    float length = direction.Magnitude();
    // A zero, infinite or NaN length cannot be normalised, so it counts as no hit.
    if (!player || length == 0 || !std::isfinite(length)) return std::nullopt;
    Vector3 dir = direction * (1.0f / length);
    std::optional<RaycastHit> best;
    for (auto* scene : player->SearchableScenes()) {
        for (auto& object : scene->all) {
            if (object->IsDestroyed() || !object->ActiveInHierarchy()) continue;
            for (BoxCollider* box : object->GetComponents<BoxCollider>()) {
                if (!box->enabled) continue;
                Vector3 scale = object->GetTransform().LossyScale();
                Vector3 centre = object->GetTransform().Position() + box->center.Scale(scale);
                Vector3 half = box->size.Scale(scale) * 0.5f;
                float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
                // A negative scale makes half negative; fabs keeps lo below hi.
                float lo[3] = {centre.x - std::fabs(half.x), centre.y - std::fabs(half.y), centre.z - std::fabs(half.z)};
                float hi[3] = {centre.x + std::fabs(half.x), centre.y + std::fabs(half.y), centre.z + std::fabs(half.z)};
                // Starting at 0 ignores what lies behind the origin; an origin inside the box hits
                // at distance 0.
                float tNear = 0, tFar = maxDistance;
                bool miss = false;
                for (int axis = 0; axis < 3 && !miss; ++axis) {
                    // A ray parallel to these faces would divide by zero; it misses unless the
                    // origin lies between them.
                    if (d[axis] == 0) {
                        miss = o[axis] < lo[axis] || o[axis] > hi[axis];
                        continue;
                    }
                    // With lo 4, hi 6, origin 0 and direction 1, the ray is inside from 4 to 6.
                    float t1 = (lo[axis] - o[axis]) / d[axis], t2 = (hi[axis] - o[axis]) / d[axis];
                    if (t1 > t2) std::swap(t1, t2);
                    tNear = std::max(tNear, t1);
                    tFar = std::min(tFar, t2);
                    miss = tNear > tFar;
                }
                // On equal distances the box found first stays.
                if (miss || (best && tNear >= best->distance)) continue;
                best = RaycastHit{box, origin + dir * tNear, tNear};
            }
        }
    }
    return best;
}

}  // namespace Engine
