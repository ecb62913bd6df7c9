#pragma once
// Reusable command buffers: `Get` hands out a cleared buffer under a name, `Release` takes it back. The pool
// owns every buffer it made; a released buffer must not be used again. Releasing a buffer the pool did not
// hand out (or twice) throws std::invalid_argument. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "Engine/Rendering/CommandBuffer.h"

namespace Engine {

class CommandBufferPool {
public:
    CommandBuffer* Get(const std::string& name);
    void Release(CommandBuffer* buffer);
    int InUse() const { return static_cast<int>(m_InUse.size()); }
    int Created() const { return static_cast<int>(m_All.size()); }

private:
    std::vector<std::unique_ptr<CommandBuffer>> m_All;
    std::vector<CommandBuffer*> m_Free;
    std::vector<CommandBuffer*> m_InUse;
};

}  // namespace Engine
