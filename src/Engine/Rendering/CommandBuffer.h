#pragma once
// A named list of rendering commands recorded for later execution in a render context. Main thread only.
#include <string>
#include <vector>

#include "Engine/Rendering/RenderCommand.h"

namespace Engine {

class CommandBuffer {
public:
    explicit CommandBuffer(std::string name = {}) : m_Name(std::move(name)) {}
    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }

    void BeginSample(const std::string& name);
    void EndSample(const std::string& name);
    void SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection);
    void Clear() { m_Commands.clear(); }
    const std::vector<RenderCommand>& Commands() const { return m_Commands; }

private:
    std::string m_Name;
    std::vector<RenderCommand> m_Commands;
};

}  // namespace Engine
