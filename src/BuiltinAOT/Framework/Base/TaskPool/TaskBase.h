#pragma once
// A task of a task pool: a pooled object (the pool releases every task it drops) with a serial id chosen by
// the owner, a priority (larger runs earlier) and a done flag that the agent sets.
#include <cstdint>
#include <optional>
#include <string>

#include "BuiltinAOT/Framework/ReferencePool/IReference.h"

namespace ZK::FW {

class TaskBase : public IReference {
public:
    static constexpr int32_t DefaultPriority = 0;

    TaskBase() = default;

    int32_t SerialId() const { return m_SerialId; }
    int32_t Priority() const { return m_Priority; }
    bool Done() const { return m_Done; }
    void SetDone(bool done) { m_Done = done; }

    // Sets the serial id and priority and clears the done flag.
    void Initialize(int32_t serialId, int32_t priority) {
        m_SerialId = serialId;
        m_Priority = priority;
        m_Done = false;
    }

    // A text about the task; none unless a derived task says more.
    virtual std::optional<std::string> Description() const { return std::nullopt; }
    // Serial id 0, priority 0, not done. A derived task that overrides it calls the base.
    void Clear() override {
        m_SerialId = 0;
        m_Priority = DefaultPriority;
        m_Done = false;
    }

private:
    int32_t m_SerialId = 0;
    int32_t m_Priority = DefaultPriority;
    bool m_Done = false;
};

}  // namespace ZK::FW
