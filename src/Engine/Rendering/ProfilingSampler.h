#pragma once
// A named profiling sample, and the scope that opens it on a command buffer and closes it when left (also when
// left by an exception). Main thread only.
#include <string>

#include "Engine/Rendering/CommandBuffer.h"

namespace Engine {

class ProfilingSampler {
public:
    explicit ProfilingSampler(std::string name) : m_Name(std::move(name)) {}
    const std::string& Name() const { return m_Name; }

private:
    std::string m_Name;
};

class ProfilingScope {
public:
    ProfilingScope(CommandBuffer& buffer, const ProfilingSampler& sampler) : m_Buffer(buffer), m_Name(sampler.Name()) {
        m_Buffer.BeginSample(m_Name);
    }
    ~ProfilingScope() { m_Buffer.EndSample(m_Name); }
    ProfilingScope(const ProfilingScope&) = delete;
    ProfilingScope& operator=(const ProfilingScope&) = delete;

private:
    CommandBuffer& m_Buffer;
    std::string m_Name;
};

}  // namespace Engine
