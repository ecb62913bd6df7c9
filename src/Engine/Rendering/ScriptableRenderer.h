#pragma once
// A camera's renderer for one frame: features enqueue passes, and `Execute` runs them in event order (equal
// events in the order enqueued). Passes are not owned. Main thread only.
#include <vector>

#include "Engine/Rendering/ScriptableRenderPass.h"

namespace Engine {

class ScriptableRenderer {
public:
    void EnqueuePass(ScriptableRenderPass* pass) {
        if (pass) m_Passes.push_back(pass);
    }
    const std::vector<ScriptableRenderPass*>& Passes() const { return m_Passes; }
    void Execute(ScriptableRenderContext& context, RenderingData& renderingData);
    void Clear() { m_Passes.clear(); }

private:
    std::vector<ScriptableRenderPass*> m_Passes;
};

}  // namespace Engine
