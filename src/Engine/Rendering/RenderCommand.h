#pragma once
// One recorded step of rendering, as it would reach the GPU: a profiling sample opened or closed, view and
// projection matrices set, or a draw with the renderers it drew and its settings. Plain values; renderers and
// materials are not owned (valid for the frame that recorded them).
#include <string>
#include <vector>

#include "Engine/Matrix4x4.h"
#include "Engine/Rendering/DrawingSettings.h"
#include "Engine/Rendering/RenderStateBlock.h"
#include "Engine/Renderer.h"

namespace Engine {

enum class RenderCommandKind { BeginSample, EndSample, SetViewProjectionMatrices, DrawRenderers };

struct RenderCommand {
    RenderCommandKind kind = RenderCommandKind::BeginSample;
    std::string name;  // sample name
    Matrix4x4 view, projection;
    std::vector<Renderer*> renderers;
    DrawingSettings drawing;
    RenderStateBlock stateBlock;
};

}  // namespace Engine
