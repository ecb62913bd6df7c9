#pragma once
// The base of a renderer feature: `Create` when it is set up or its settings change, `AddRenderPasses` once per
// camera and frame. Main thread only.
#include "Engine/Rendering/ScriptableRenderer.h"

namespace Engine {

class ScriptableRendererFeature {
public:
    virtual ~ScriptableRendererFeature() = default;
    virtual void Create() = 0;
    virtual void AddRenderPasses(ScriptableRenderer& renderer, RenderingData& renderingData) = 0;
};

}  // namespace Engine
