#pragma once
// A baked GPU-skinning animation (made by the baking tool): skeleton, clips, bounds, matrix-texture size and the
// level-of-detail bands and meshes. Players of animations with equal guids share resources. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Mesh.h"
#include "Engine/Object.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningBone.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningClip.h"

struct GPUSkinningBounds {
    Engine::Vector3 center;
    Engine::Vector3 size;
};

class GPUSkinningAnimation : public Engine::Object {
public:
    using Engine::Object::Object;

    std::string guid;
    std::vector<GPUSkinningBone> bones;
    int32_t rootBoneIndex = 0;
    std::vector<GPUSkinningClip> clips;
    GPUSkinningBounds bounds;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    std::vector<float> lodDistances;
    std::vector<Engine::Ref<Engine::Mesh>> lodMeshes;
    float sphereRadius = 1.0f;
};
