#pragma once
// The render context of a frame: it records, in order, what reaches the GPU (executed command buffers and draws)
// and owns the pipeline's command-buffer pool. Main thread only.
#include <vector>

#include "Engine/Rendering/CommandBuffer.h"
#include "Engine/Rendering/CommandBufferPool.h"
#include "Engine/Rendering/DrawingSettings.h"
#include "Engine/Rendering/FilteringSettings.h"
#include "Engine/Rendering/RenderStateBlock.h"

namespace Engine {

class ScriptableRenderContext {
public:
    // Draws the renderers of `renderers` that pass `filtering`, in their order, with the settings given.
    void DrawRenderers(const std::vector<Renderer*>& renderers, const DrawingSettings& drawing,
                       const FilteringSettings& filtering, const RenderStateBlock& stateBlock);
    // Appends the buffer's commands as they are now; the buffer keeps them until cleared.
    void ExecuteCommandBuffer(const CommandBuffer& buffer);

    const std::vector<RenderCommand>& Recorded() const { return m_Recorded; }
    void ClearRecorded() { m_Recorded.clear(); }
    CommandBufferPool& Pool() { return m_Pool; }

private:
    std::vector<RenderCommand> m_Recorded;
    CommandBufferPool m_Pool;
};

}  // namespace Engine
