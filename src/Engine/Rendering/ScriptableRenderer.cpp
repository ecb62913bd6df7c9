// Running the enqueued passes in event order.
#include "Engine/Rendering/ScriptableRenderer.h"

#include <algorithm>

namespace Engine {

void ScriptableRenderer::Execute(ScriptableRenderContext& context, RenderingData& renderingData) {
    // Sorting a copy leaves m_Passes in enqueue order. It also means a pass that enqueues another
    // while it runs does not disturb this loop; the newcomer is not run in this call.
    std::vector<ScriptableRenderPass*> ordered = m_Passes;
    std::stable_sort(ordered.begin(), ordered.end(), [](const ScriptableRenderPass* a, const ScriptableRenderPass* b) {
        return static_cast<int>(a->GetRenderPassEvent()) < static_cast<int>(b->GetRenderPassEvent());
    });
    for (ScriptableRenderPass* pass : ordered) pass->Execute(context, renderingData);
}

}  // namespace Engine
