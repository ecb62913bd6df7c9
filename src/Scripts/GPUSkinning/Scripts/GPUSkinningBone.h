#pragma once
// A bone of a baked GPU-skinning skeleton: bind pose, parent and children, names, whether it gets a joint
// object, and the cached inverse of the bind pose. Main thread only (the cache is filled on first read).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Matrix4x4.h"

namespace Engine {
class Transform;
}

class GPUSkinningBone {
public:
    Engine::Transform* transform = nullptr;  // used by the baking tool only
    Engine::Matrix4x4 bindpose = Engine::Matrix4x4::Identity();
    int32_t parentBoneIndex = -1;
    std::vector<int32_t> childrenBonesIndices;
    Engine::Matrix4x4 animationMatrix = Engine::Matrix4x4::Identity();
    std::string name;
    std::string guid;
    bool isExposed = false;

    // The inverse of `bindpose`, computed on first use and kept.
    const Engine::Matrix4x4& BindposeInv() {
        if (!m_BindposeInv) m_BindposeInv = bindpose.Inverse();
        return *m_BindposeInv;
    }

private:
    std::optional<Engine::Matrix4x4> m_BindposeInv;
};
