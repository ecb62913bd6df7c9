#pragma once
// Rendering-layer flags that the render-objects feature filters by (bits of a renderer's rendering-layer mask).
#include <cstdint>

namespace ZKRenderFeature {

enum class RenderLayer : uint32_t {
    Default = 1,
    Outline = 2,
    PlanerShadow = 4,
    PlanerShadow1 = 8,
    PveHero = 16,
    PveEnemy = 32,
};

constexpr RenderLayer operator|(RenderLayer a, RenderLayer b) {
    return static_cast<RenderLayer>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

}  // namespace ZKRenderFeature
