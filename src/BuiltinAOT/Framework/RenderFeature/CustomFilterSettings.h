#pragma once
// Which objects the render-objects feature draws: the queue type, a layer mask or a rendering-layer mask, and
// the shader pass tags. Editor-set values; plain.
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/RenderFeature/RenderLayer.h"

namespace ZKRenderFeature {

enum class RenderQueueType : int { Opaque = 0, Transparent = 1 };

struct CustomFilterSettings {
    ZKRenderFeature::RenderQueueType RenderQueueType = ZKRenderFeature::RenderQueueType::Opaque;
    int LayerMask = 0;
    RenderLayer renderingLayerMask = RenderLayer::Default;
    bool useRenderingLayerMask = true;
    std::vector<std::string> PassNames;
};

}  // namespace ZKRenderFeature
