#pragma once
// An agent of a task pool: carries out one task of class T at a time. What a task is and how it is carried
// out is the agent's business; the pool only schedules.
#include "BuiltinAOT/Framework/Base/TaskPool/StartTaskStatus.h"

namespace ZK::FW {

template <class T>
class ITaskAgent {
public:
    virtual ~ITaskAgent() = default;
    // The task being carried out, or nullptr.
    virtual T* Task() const = 0;
    // Called once when the agent joins a pool.
    virtual void Initialize() = 0;
    // Advances the current task (scaled and real seconds).
    virtual void Update(float elapseSeconds, float realElapseSeconds) = 0;
    // Called once when the pool shuts down.
    virtual void Shutdown() = 0;
    virtual StartTaskStatus Start(T* task) = 0;
    // Drops the current task; the agent is ready for another.
    virtual void Reset() = 0;
};

}  // namespace ZK::FW
