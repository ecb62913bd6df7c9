#pragma once
// One baked frame of a GPU-skinning clip: bone matrices (in full, or only some bones as small matrices), root
// motion deltas, and the cached inverse of one bone's matrix. Main thread only (the cache fills on first use).
#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/Matrix4x4.h"

class GPUSkinningFrame {
public:
    std::vector<Engine::Matrix4x4> smallMatrices;
    std::vector<int32_t> smallMatricesIndex;
    std::vector<Engine::Matrix4x4> matrices;
    Engine::Quaternion rootMotionDeltaPositionQ;
    float rootMotionDeltaPositionL = 0;
    Engine::Quaternion rootMotionDeltaRotation;

    // The inverse of `matrices[rootBoneIndex]`, computed for the index given on first use and reused afterwards.
    // A frame without that bone's matrix gives the identity.
    const Engine::Matrix4x4& RootMotionInv(int32_t rootBoneIndex) {
        if (!m_RootMotionInv) {
            bool has = rootBoneIndex >= 0 && static_cast<size_t>(rootBoneIndex) < matrices.size();
            m_RootMotionInv = has ? matrices[static_cast<size_t>(rootBoneIndex)].Inverse() : Engine::Matrix4x4::Identity();
        }
        return *m_RootMotionInv;
    }

private:
    std::optional<Engine::Matrix4x4> m_RootMotionInv;
};
