#pragma once
// An inclusive range of material render queues: opaque 0..2500, transparent 2501..5000, all 0..5000.
namespace Engine {

struct RenderQueueRange {
    int lowerBound = 0;
    int upperBound = 5000;
    constexpr bool Contains(int queue) const { return queue >= lowerBound && queue <= upperBound; }
    constexpr bool operator==(const RenderQueueRange&) const = default;
    static constexpr RenderQueueRange All() { return {0, 5000}; }
    static constexpr RenderQueueRange Opaque() { return {0, 2500}; }
    static constexpr RenderQueueRange Transparent() { return {2501, 5000}; }
};

}  // namespace Engine
