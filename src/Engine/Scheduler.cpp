/*
 * Runs posted work and resumes waiting coroutines at fixed points of the player's frame. Posted
 * work sits in queues guarded by m_PostMutex, so other threads can add to it, while the waiter
 * lists have no lock and belong to the main thread. RunFrameStart releases work held for a later
 * frame, RunTaskPhase polls the waiters, and RunEndOfFrame resumes its own list. Lists are swapped
 * or moved out before their entries run, because resumed code may add new ones.
 */
#include "Engine/Scheduler.h"

#include <algorithm>

#include "Engine/Log.h"
#include "Engine/Time.h"

namespace Engine {
namespace {

void RunGuarded(const std::function<void()>& work) {
    // An exception is logged here so that the rest of the batch still runs.
    try {
        work();
    } catch (const std::exception& e) {
        Debug::LogException(e);
    } catch (...) {
        Debug::LogException("unknown exception in main-thread work");
    }
}

void Resume(Scheduler::Waiter& w, bool cancelled) {
    // The flag is written first, since the coroutine may read it as soon as it runs.
    if (cancelled && w.cancelled) *w.cancelled = true;
    w.handle.resume();
}

}  // namespace

void Scheduler::Post(std::function<void()> work) {
    std::lock_guard lock(m_PostMutex);
    m_Posted.push_back(std::move(work));
}

void Scheduler::PostNextFrame(std::function<void()> work) {
    std::lock_guard lock(m_PostMutex);
    m_NextFrame.push_back(Later{m_Frame, std::move(work)});
}

void Scheduler::Wait(Waiter waiter) {
    if (waiter.kind == WaitKind::EndOfFrame)
        m_EndOfFrame.push_back(std::move(waiter));
    else
        m_Waiters.push_back(std::move(waiter));
}

uint64_t Scheduler::WaitExternal(std::coroutine_handle<> handle, bool* cancelled) {
    uint64_t id = m_NextExternal++;
    Waiter w;
    w.handle = handle;
    w.kind = WaitKind::External;
    w.cancelled = cancelled;
    m_External.emplace(id, std::move(w));
    return id;
}

void Scheduler::ResumeExternal(uint64_t id) {
    Post([this, id] {
        // The lookup happens inside the posted work, which keeps m_External on the main thread. A
        // second call with the same id finds nothing and does no harm.
        auto it = m_External.find(id);
        if (it == m_External.end()) return;
        Waiter w = std::move(it->second);
        m_External.erase(it);
        Resume(w, false);
    });
}

void Scheduler::RunPosted() {
    for (int round = 0; round < kPostedRounds; ++round) {
        {
            std::lock_guard lock(m_PostMutex);
            if (m_Posted.empty()) return;
            m_Running.swap(m_Posted);
        }
        // Runs without the lock, otherwise work that calls Post would deadlock. Each round takes
        // what the last one posted: of a chain of 100 links, 64 run in this call and 36 wait for
        // the next.
        for (auto& work : m_Running) RunGuarded(work);
        m_Running.clear();
    }
}

void Scheduler::RunFrameStart(int frame) {
    {
        std::lock_guard lock(m_PostMutex);
        m_Frame = frame;
        // Work posted for a later frame joins the posted work once its frame has come.
        auto due = std::stable_partition(m_NextFrame.begin(), m_NextFrame.end(),
                                         [frame](const Later& l) { return l.afterFrame >= frame; });
        for (auto it = due; it != m_NextFrame.end(); ++it) m_Posted.push_back(std::move(it->work));
        m_NextFrame.erase(due, m_NextFrame.end());
    }
    RunPosted();
}

void Scheduler::RunTaskPhase(const TimeState& time, double realNow) {
    RunPosted();
    if (m_Waiters.empty()) return;
    // Waiters added while this phase resumes others wait for a later phase.
    m_Polling.swap(m_Waiters);
    for (size_t i = 0; i < m_Polling.size(); ++i) {
        Waiter& w = m_Polling[i];
        // Cancellation comes first, so a cancelled waiter's condition is not evaluated again.
        bool cancelled = w.token.IsCancellationRequested();
        bool due = cancelled;
        if (!due) {
            switch (w.kind) {
                case WaitKind::Frames: due = time.frameCount >= w.targetFrame; break;
                case WaitKind::ScaledTime: due = time.time >= w.until; break;
                case WaitKind::UnscaledTime: due = time.unscaledTime >= w.until; break;
                case WaitKind::RealTime: due = realNow >= w.until; break;
                case WaitKind::Condition:
                    try {
                        due = w.condition();
                    } catch (...) {
                        // A throwing condition counts as due: the waiter resumes with the
                        // exception stored instead of being polled forever.
                        if (w.failure) *w.failure = std::current_exception();
                        due = true;
                    }
                    break;
                default: due = true; break;
            }
        }
        if (due) {
            Waiter taken = std::move(w);
            // Moving a coroutine handle only copies it, so it is cleared by hand; the loop below
            // keeps the entries that still have one.
            w.handle = nullptr;
            Resume(taken, cancelled);
        }
    }
    for (auto& w : m_Polling)
        if (w.handle) m_Waiters.push_back(std::move(w));
    m_Polling.clear();
    RunPosted();  // what the resumed waiters posted
}

void Scheduler::RunEndOfFrame() {
    if (m_EndOfFrame.empty()) return;
    std::vector<Waiter> due;
    // A coroutine that waits for the end of frame again lands in the emptied member list and
    // resumes a frame later.
    due.swap(m_EndOfFrame);
    for (auto& w : due) Resume(w, w.token.IsCancellationRequested());
}

void Scheduler::CancelAll() {
    m_ShuttingDown = true;
    for (int round = 0; round < 1000; ++round) {
        {
            std::lock_guard lock(m_PostMutex);
            for (auto& later : m_NextFrame) m_Posted.push_back(std::move(later.work));
            m_NextFrame.clear();
        }
        // Runs before the waiters are collected, so an external completion already posted still
        // resumes its waiter normally, not as cancelled.
        RunPosted();
        std::vector<Waiter> all;
        all.swap(m_Waiters);
        for (auto& w : m_EndOfFrame) all.push_back(std::move(w));
        m_EndOfFrame.clear();
        for (auto& [id, w] : m_External) all.push_back(std::move(w));
        m_External.clear();
        bool posted;
        {
            std::lock_guard lock(m_PostMutex);
            posted = !m_Posted.empty() || !m_NextFrame.empty();
        }
        if (all.empty() && !posted) return;
        // A resumed coroutine may wait or post again, so another round follows until one finds
        // nothing.
        for (auto& w : all) Resume(w, true);
    }
    Debug::LogError("Scheduler: tasks kept waiting through shutdown; they are dropped.");
}

size_t Scheduler::WaiterCount() const { return m_Waiters.size() + m_EndOfFrame.size() + m_External.size(); }

}  // namespace Engine
