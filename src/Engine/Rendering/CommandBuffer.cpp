// Command recording.
#include "Engine/Rendering/CommandBuffer.h"

namespace Engine {

// Only records the step. Matching each begin with an end is up to the caller; ProfilingScope does
// it by scope.
void CommandBuffer::BeginSample(const std::string& name) {
    RenderCommand c;
    c.kind = RenderCommandKind::BeginSample;
    c.name = name;
    m_Commands.push_back(std::move(c));
}

void CommandBuffer::EndSample(const std::string& name) {
    RenderCommand c;
    c.kind = RenderCommandKind::EndSample;
    c.name = name;
    m_Commands.push_back(std::move(c));
}

// The matrices are copied, so changing them afterwards does not affect the recorded command.
void CommandBuffer::SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection) {
    RenderCommand c;
    c.kind = RenderCommandKind::SetViewProjectionMatrices;
    c.view = view;
    c.projection = projection;
    m_Commands.push_back(std::move(c));
}

}  // namespace Engine
