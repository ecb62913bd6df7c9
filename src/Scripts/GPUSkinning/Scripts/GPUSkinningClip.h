#pragma once
// A baked GPU-skinning clip: length, frame rate, wrap mode, frames, its place in the matrix texture, root motion,
// per-player time offsets, events and whether the player's speed multiplier applies. Plain data.
#include <cstdint>
#include <string>
#include <vector>

#include "Scripts/GPUSkinning/Scripts/GPUSkinningAnimEvent.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningFrame.h"

enum class GPUSkinningWrapMode : int { Once = 0, Loop = 1 };

struct GPUSkinningClip {
    std::string name;
    float length = 0;
    int32_t fps = 0;
    GPUSkinningWrapMode wrapMode = GPUSkinningWrapMode::Once;
    std::vector<GPUSkinningFrame> frames;
    int32_t pixelSegmentation = 0;
    bool rootMotionEnabled = false;
    bool individualDifferenceEnabled = false;
    std::vector<GPUSkinningAnimEvent> events;
    bool hasSpeedMultiplier = false;
};
