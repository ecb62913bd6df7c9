#pragma once
// The player's task scheduler: the main-thread queue and the waiting coroutines that the loop resumes
// (next frame, N frames, delays, conditions, end of frame, completion sources). Main thread, except Post.
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Engine/Cancellation.h"

namespace Engine {

struct TimeState;

class Scheduler {
public:
    enum class WaitKind { Frames, ScaledTime, UnscaledTime, RealTime, Condition, EndOfFrame, External };

    struct Waiter {
        std::coroutine_handle<> handle;
        WaitKind kind = WaitKind::Frames;
        int targetFrame = 0;
        double until = 0;
        std::function<bool()> condition;
        CancellationToken token;
        bool* cancelled = nullptr;              // set before resuming a cancelled waiter
        std::exception_ptr* failure = nullptr;  // a condition that threw
    };

    // Any thread: runs `work` on the main thread in the next task phase.
    void Post(std::function<void()> work);
    void Wait(Waiter waiter);
    // A waiter resumed only by Resume(id) or by shutdown; gives its id.
    uint64_t WaitExternal(std::coroutine_handle<> handle, bool* cancelled);
    // Any thread: resumes an external waiter on the main thread.
    void ResumeExternal(uint64_t id);

    // The loop's task phase: posted work, then every waiter whose moment has come.
    void RunTaskPhase(const TimeState& time, double realNow);
    void RunEndOfFrame();
    // Shutdown: resumes every waiter as cancelled and runs posted work, until nothing is left (bounded).
    void CancelAll();
    size_t WaiterCount() const;

private:
    void RunPosted();
    std::mutex m_PostMutex;
    std::vector<std::function<void()>> m_Posted;
    std::vector<std::function<void()>> m_Running;
    std::vector<Waiter> m_Waiters;
    std::vector<Waiter> m_Polling;
    std::vector<Waiter> m_EndOfFrame;
    std::unordered_map<uint64_t, Waiter> m_External;
    uint64_t m_NextExternal = 1;
    bool m_ShuttingDown = false;
};

}  // namespace Engine
