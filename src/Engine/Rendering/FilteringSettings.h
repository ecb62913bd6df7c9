#pragma once
// Which visible renderers a draw takes: a render-queue range, a layer bit mask (bit n for layer n) and a
// rendering-layer mask (any common bit passes). `Accepts` is the test a draw applies. Main thread only.
#include <cstdint>

#include "Engine/Rendering/RenderQueueRange.h"
#include "Engine/Renderer.h"

namespace Engine {

struct FilteringSettings {
    RenderQueueRange renderQueueRange = RenderQueueRange::All();
    int layerMask = -1;
    uint32_t renderingLayerMask = 0xFFFFFFFFu;
    bool excludeMotionVectorObjects = false;

    // Enabled, on an active object, in the layer mask, sharing a rendering-layer bit and with its material's
    // queue in range (a renderer without a material counts as queue 2000).
    bool Accepts(const Renderer& renderer) const;
};

}  // namespace Engine
