// Command-buffer reuse.
#include "Engine/Rendering/CommandBufferPool.h"

#include <algorithm>
#include <stdexcept>

namespace Engine {

CommandBuffer* CommandBufferPool::Get(const std::string& name) {
    CommandBuffer* buffer;
    if (!m_Free.empty()) {
        // The buffer released last is reused first.
        buffer = m_Free.back();
        m_Free.pop_back();
    } else {
        // Each buffer has its own allocation, so pointers already handed out stay valid when m_All
        // grows.
        m_All.push_back(std::make_unique<CommandBuffer>());
        buffer = m_All.back().get();
    }
    buffer->Clear();
    buffer->SetName(name);
    m_InUse.push_back(buffer);
    return buffer;
}

void CommandBufferPool::Release(CommandBuffer* buffer) {
    // Compares addresses without dereferencing, so null, foreign and twice-released pointers all
    // end in the exception.
    auto it = std::find(m_InUse.begin(), m_InUse.end(), buffer);
    if (it == m_InUse.end()) throw std::invalid_argument("CommandBufferPool: the buffer is not in use from this pool");
    m_InUse.erase(it);
    buffer->Clear();
    m_Free.push_back(buffer);
}

}  // namespace Engine
