#pragma once
// The player's task scheduler: the main-thread queue and the waiting coroutines that the loop resumes
// (next frame, N frames, delays, conditions, end of frame, completion sources). Main thread, except Post and
// PostNextFrame.
//
// Posted work runs in the next posted-work phase: at the start of a frame (before the start and update hooks,
// so that what finished between two frames takes effect in the next one) and in the task phase. Work posted
// while a phase runs its work runs in that same phase, so a chain of results that are already there (an
// operation completing, its waiter resuming, the next step completing) never waits a frame per link; a phase
// runs at most kPostedRounds rounds, and what is posted after them waits for the next phase. Work that must
// wait for a later frame is posted with PostNextFrame.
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

    static constexpr int kPostedRounds = 64;

    // Any thread: runs `work` on the main thread in the next posted-work phase (the current one when it is
    // posted by the work of a phase).
    void Post(std::function<void()> work);
    // Any thread: runs `work` on the main thread in the first posted-work phase of a later frame than the
    // current one (for work that looks again at something once a frame).
    void PostNextFrame(std::function<void()> work);
    void Wait(Waiter waiter);
    // A waiter resumed only by Resume(id) or by shutdown; gives its id.
    uint64_t WaitExternal(std::coroutine_handle<> handle, bool* cancelled);
    // Any thread: resumes an external waiter on the main thread.
    void ResumeExternal(uint64_t id);

    // The loop's posted-work phase at the start of frame `frame`: the work posted since the last phase.
    void RunFrameStart(int frame);
    // The loop's task phase: posted work, then every waiter whose moment has come, then what they posted.
    void RunTaskPhase(const TimeState& time, double realNow);
    void RunEndOfFrame();
    // Shutdown: resumes every waiter as cancelled and runs posted work, until nothing is left (bounded).
    void CancelAll();
    size_t WaiterCount() const;

private:
    // Runs the posted work in rounds until none is left or the rounds run out.
    void RunPosted();
    std::mutex m_PostMutex;
    std::vector<std::function<void()>> m_Posted;
    struct Later {
        int afterFrame;
        std::function<void()> work;
    };
    std::vector<Later> m_NextFrame;  // under m_PostMutex
    int m_Frame = 0;                 // the frame of the last phase; read under m_PostMutex by PostNextFrame
    std::vector<std::function<void()>> m_Running;
    std::vector<Waiter> m_Waiters;
    std::vector<Waiter> m_Polling;
    std::vector<Waiter> m_EndOfFrame;
    std::unordered_map<uint64_t, Waiter> m_External;
    uint64_t m_NextExternal = 1;
    bool m_ShuttingDown = false;
};

}  // namespace Engine
