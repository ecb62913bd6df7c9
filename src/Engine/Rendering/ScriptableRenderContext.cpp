// Recording of draws and executed command buffers.
#include "Engine/Rendering/ScriptableRenderContext.h"

namespace Engine {

// Filtering happens now, at record time, so a renderer that changes later stays in or out of this
// command as first decided. Null entries are dropped, and the command is recorded even when no
// renderer passes.
void ScriptableRenderContext::DrawRenderers(const std::vector<Renderer*>& renderers, const DrawingSettings& drawing,
                                            const FilteringSettings& filtering, const RenderStateBlock& stateBlock) {
    RenderCommand c;
    c.kind = RenderCommandKind::DrawRenderers;
    for (Renderer* r : renderers)
        if (r && filtering.Accepts(*r)) c.renderers.push_back(r);
    c.drawing = drawing;
    c.stateBlock = stateBlock;
    m_Recorded.push_back(std::move(c));
}

void ScriptableRenderContext::ExecuteCommandBuffer(const CommandBuffer& buffer) {
    m_Recorded.insert(m_Recorded.end(), buffer.Commands().begin(), buffer.Commands().end());
}

}  // namespace Engine
