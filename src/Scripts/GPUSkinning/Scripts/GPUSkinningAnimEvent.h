#pragma once
// An event baked into a GPU-skinning clip: raised when playback reaches its frame. Events sort later frames
// first; `CompareTo` is a proper three-way order (equal frames compare equal) so that sorting is well defined.
// Plain value.
#include <cstdint>

struct GPUSkinningAnimEvent {
    int32_t frameIndex = 0;
    int32_t eventId = 0;

    // 1 when this event's frame is earlier than the other's (it sorts after it), -1 when later, 0 when equal.
    int CompareTo(const GPUSkinningAnimEvent& other) const {
        if (frameIndex < other.frameIndex) return 1;
        if (frameIndex > other.frameIndex) return -1;
        return 0;
    }
    // The strict weak order of `CompareTo` for std::sort and friends: later frames first.
    static bool SortsBefore(const GPUSkinningAnimEvent& a, const GPUSkinningAnimEvent& b) {
        return a.CompareTo(b) < 0;
    }
};
