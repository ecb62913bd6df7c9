#pragma once
// The base of a render pass: when it runs and what it does for one camera's frame. Main thread only.
#include "Engine/Rendering/RenderPassEvent.h"
#include "Engine/Rendering/RenderingData.h"
#include "Engine/Rendering/ScriptableRenderContext.h"

namespace Engine {

class ScriptableRenderPass {
public:
    virtual ~ScriptableRenderPass() = default;
    RenderPassEvent GetRenderPassEvent() const { return m_Event; }
    void SetRenderPassEvent(RenderPassEvent e) { m_Event = e; }
    virtual void Execute(ScriptableRenderContext& context, RenderingData& renderingData) = 0;

private:
    RenderPassEvent m_Event = RenderPassEvent::AfterRenderingOpaques;
};

}  // namespace Engine
