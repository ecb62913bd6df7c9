#pragma once
// Internal to the GPU-skinning code: frame counts of a clip from float products (length x frames a second, or
// frames a second x time), safe for any value. A count is at most kMaxFrames (2^24, up to where float counts
// frames one by one; a longer clip is refused when its animation is set up); NaN and negative counts are 0.
// Pure functions; any thread.
#include <cmath>

namespace GPUSkinningFrameCount {

inline constexpr float kMaxFrames = 16777216.0f;

// The count rounded up (CeilToInt), within [0, kMaxFrames].
inline int Ceil(float v) {
    if (!(v > 0)) return 0;
    return v >= kMaxFrames ? static_cast<int>(kMaxFrames) : static_cast<int>(std::ceil(v));
}

// The count truncated, within [0, kMaxFrames].
inline int Trunc(float v) {
    if (!(v > 0)) return 0;
    return v >= kMaxFrames ? static_cast<int>(kMaxFrames) : static_cast<int>(v);
}

}  // namespace GPUSkinningFrameCount
