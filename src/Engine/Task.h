#pragma once
// Engine::Task<T>: a coroutine that starts at once and resumes on the main thread of the player.
//
//   Engine::Task<int> LoadCount() {
//       co_await Engine::NextFrame();
//       co_await Engine::Delay(0.5);                 // scaled time; DelayType::Realtime for real seconds
//       co_await Engine::WaitUntil([&] { return ready; });
//       co_await Engine::SwitchToThreadPool();       // ... work off the main thread ...
//       co_await Engine::SwitchToMainThread();
//       co_return 3;
//   }
//
// Compiler note (g++ 12): a lambda written inside the operand of co_await whose captures have destructors is
// destroyed twice when the awaited expression ends, e.g.
//
//   co_await Engine::WaitUntil([op] { return op->IsDone(); });   // UNSAFE: `op` is a std::shared_ptr copy
//
// The examples above are safe: their lambdas capture by reference (nothing to destroy). With captures that
// own something, name the lambda (or the awaiter) first:
//
//   auto done = [op] { return op->IsDone(); };
//   co_await Engine::WaitUntil(done, token);                      // safe
//
// A named std::function, a token passed by value and the awaiter returned by WaitUntil are all safe as
// temporaries; only the closure object written in place is not.
//
// A task nobody awaits is dropped or Forget()-ed: it runs to its end by itself, and an exception that ends it
// is logged at exception severity (cancellation is not logged). Awaits that take a CancellationToken end with
// OperationCanceledException once it is cancelled. When the player shuts down, every waiting task is resumed
// as cancelled so that it unwinds.
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/Cancellation.h"
#include "Engine/Scheduler.h"

namespace Engine {

namespace detail {
// Implemented by the player; safe without a player (work then runs inline, on the caller's thread).
bool IsMainThread();
void PostToMainThread(std::function<void()> work);
Scheduler* CurrentScheduler();
int CurrentFrame();
double CurrentScaledTime();
double CurrentUnscaledTime();
double CurrentRealTime();
void QueueOnThreadPool(std::function<void()> work);
void ReportUnobservedException(std::exception_ptr e);

inline void* const kRunning = nullptr;
inline void* const kCompleted = reinterpret_cast<void*>(1);
inline void* const kDetached = reinterpret_cast<void*>(2);

struct PromiseBase {
    std::atomic<void*> state{kRunning};
    std::exception_ptr exception;
    bool observed = false;

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            void* old = p.state.exchange(kCompleted, std::memory_order_acq_rel);
            if (old == kRunning) return std::noop_coroutine();
            if (old == kDetached) {
                if (p.exception) ReportUnobservedException(p.exception);
                h.destroy();
                return std::noop_coroutine();
            }
            auto continuation = std::coroutine_handle<>::from_address(old);
            if (IsMainThread()) return continuation;
            PostToMainThread([continuation] { continuation.resume(); });
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct Promise<void> : PromiseBase {
    void return_void() noexcept {}
};
}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::Promise<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : m_Handle(std::exchange(other.m_Handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Release();
            m_Handle = std::exchange(other.m_Handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Release(); }

    bool Valid() const { return static_cast<bool>(m_Handle); }
    bool IsCompleted() const {
        return m_Handle && m_Handle.promise().state.load(std::memory_order_acquire) == detail::kCompleted;
    }
    bool IsFaulted() const { return IsCompleted() && m_Handle.promise().exception != nullptr; }

    // Lets the task run to its end on its own; its exception, if any, is logged.
    void Forget() && { Release(); }

    // The result of a completed task (rethrows its exception).
    decltype(auto) GetResult() {
        auto& p = m_Handle.promise();
        p.observed = true;
        if (p.exception) std::rethrow_exception(p.exception);
        if constexpr (!std::is_void_v<T>) return std::move(*p.value);
    }

    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept {
            return !handle || handle.promise().state.load(std::memory_order_acquire) == detail::kCompleted;
        }
        bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
            void* expected = detail::kRunning;
            return handle.promise().state.compare_exchange_strong(expected, awaiting.address(),
                                                                  std::memory_order_acq_rel);
        }
        decltype(auto) await_resume() {
            auto& p = handle.promise();
            p.observed = true;
            if (p.exception) std::rethrow_exception(p.exception);
            if constexpr (!std::is_void_v<T>) return std::move(*p.value);
        }
    };
    Awaiter operator co_await() const& noexcept { return Awaiter{m_Handle}; }
    Awaiter operator co_await() const&& noexcept { return Awaiter{m_Handle}; }

private:
    explicit Task(Handle h) : m_Handle(h) {}
    void Release() {
        if (!m_Handle) return;
        auto h = std::exchange(m_Handle, {});
        auto& p = h.promise();
        void* current = p.state.load(std::memory_order_acquire);
        while (current != detail::kCompleted) {
            if (p.state.compare_exchange_weak(current, detail::kDetached, std::memory_order_acq_rel)) return;
        }
        if (p.exception && !p.observed) detail::ReportUnobservedException(p.exception);
        h.destroy();
    }
    Handle m_Handle;
};

// ---- Frame, time and condition awaits -------------------------------------------------------------------

enum class DelayType { DeltaTime, UnscaledDeltaTime, Realtime };

namespace detail {
struct SchedulerAwait {
    Scheduler::Waiter waiter;
    bool cancelled = false;
    std::exception_ptr failure;
    bool ready = false;

    bool await_ready() const noexcept { return ready || waiter.token.IsCancellationRequested(); }
    bool await_suspend(std::coroutine_handle<> h) {
        Scheduler* s = CurrentScheduler();
        if (!s) return false;  // no player: nothing would ever resume us
        waiter.handle = h;
        waiter.cancelled = &cancelled;
        waiter.failure = &failure;
        s->Wait(waiter);
        return true;
    }
    void await_resume() const {
        if (failure) std::rethrow_exception(failure);
        if (cancelled || waiter.token.IsCancellationRequested()) throw OperationCanceledException();
    }
};
}  // namespace detail

// Resumes in the next frame's task phase.
inline detail::SchedulerAwait NextFrame(CancellationToken token = {}) {
    detail::SchedulerAwait a;
    a.waiter.kind = Scheduler::WaitKind::Frames;
    a.waiter.targetFrame = detail::CurrentFrame() + 1;
    a.waiter.token = token;
    return a;
}

// Resumes after `frames` frames (0 or less: at once).
inline detail::SchedulerAwait DelayFrame(int frames, CancellationToken token = {}) {
    detail::SchedulerAwait a;
    a.waiter.kind = Scheduler::WaitKind::Frames;
    a.waiter.targetFrame = detail::CurrentFrame() + frames;
    a.waiter.token = token;
    a.ready = frames <= 0;
    return a;
}

// Resumes once `seconds` have passed in scaled time (or unscaled / real time).
inline detail::SchedulerAwait Delay(double seconds, DelayType type = DelayType::DeltaTime,
                                    CancellationToken token = {}) {
    detail::SchedulerAwait a;
    a.waiter.token = token;
    switch (type) {
        case DelayType::DeltaTime:
            a.waiter.kind = Scheduler::WaitKind::ScaledTime;
            a.waiter.until = detail::CurrentScaledTime() + seconds;
            break;
        case DelayType::UnscaledDeltaTime:
            a.waiter.kind = Scheduler::WaitKind::UnscaledTime;
            a.waiter.until = detail::CurrentUnscaledTime() + seconds;
            break;
        case DelayType::Realtime:
            a.waiter.kind = Scheduler::WaitKind::RealTime;
            a.waiter.until = detail::CurrentRealTime() + seconds;
            break;
    }
    return a;
}
inline detail::SchedulerAwait Delay(double seconds, CancellationToken token) {
    return Delay(seconds, DelayType::DeltaTime, token);
}

// Resumes in the first task phase in which `condition` holds (at once when it already does).
inline detail::SchedulerAwait WaitUntil(std::function<bool()> condition, CancellationToken token = {}) {
    detail::SchedulerAwait a;
    a.ready = condition();
    a.waiter.kind = Scheduler::WaitKind::Condition;
    a.waiter.condition = std::move(condition);
    a.waiter.token = token;
    return a;
}
inline detail::SchedulerAwait WaitWhile(std::function<bool()> condition, CancellationToken token = {}) {
    return WaitUntil([c = std::move(condition)] { return !c(); }, token);
}

// Resumes at the end of the current frame, after late update.
inline detail::SchedulerAwait WaitForEndOfFrame(CancellationToken token = {}) {
    detail::SchedulerAwait a;
    a.waiter.kind = Scheduler::WaitKind::EndOfFrame;
    a.waiter.token = token;
    return a;
}

// ---- Threads ------------------------------------------------------------------------------------------------

struct SwitchToThreadPool {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        detail::QueueOnThreadPool([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

struct SwitchToMainThread {
    bool await_ready() const noexcept { return detail::IsMainThread(); }
    void await_suspend(std::coroutine_handle<> h) const {
        detail::PostToMainThread([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

// ---- Completion sources ---------------------------------------------------------------------------------------

// A task completed by code (a callback, another thread). Awaiting it resumes on the main thread.
template <class T = void>
class TaskCompletionSource {
    struct State {
        std::mutex mutex;
        bool done = false;
        bool cancelled = false;
        std::exception_ptr exception;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::vector<uint64_t> waiters;
    };

public:
    TaskCompletionSource() : m_State(std::make_shared<State>()) {}

    template <class U = T>
    bool TrySetResult(U&& v) requires(!std::is_void_v<T>) {
        return Finish([&](State& s) { s.value.emplace(std::forward<U>(v)); });
    }
    bool TrySetResult() requires(std::is_void_v<T>) {
        return Finish([](State&) {});
    }
    bool TrySetException(std::exception_ptr e) {
        return Finish([&](State& s) { s.exception = std::move(e); });
    }
    bool TrySetCanceled() {
        return Finish([](State& s) { s.cancelled = true; });
    }
    bool IsCompleted() const {
        std::lock_guard lock(m_State->mutex);
        return m_State->done;
    }

    Task<T> GetTask() const { return Wait(m_State); }

private:
    template <class F>
    bool Finish(F&& apply) {
        std::vector<uint64_t> waiters;
        {
            std::lock_guard lock(m_State->mutex);
            if (m_State->done) return false;
            apply(*m_State);
            m_State->done = true;
            waiters.swap(m_State->waiters);
        }
        if (Scheduler* s = detail::CurrentScheduler())
            for (uint64_t id : waiters) s->ResumeExternal(id);
        return true;
    }

    struct Awaiter {
        explicit Awaiter(State* s) : state(s) {}
        State* state;  // kept alive by the waiting coroutine's frame
        bool cancelled = false;
        bool await_ready() const {
            std::lock_guard lock(state->mutex);
            return state->done;
        }
        bool await_suspend(std::coroutine_handle<> h) {
            Scheduler* s = detail::CurrentScheduler();
            if (!s) return false;
            std::lock_guard lock(state->mutex);
            if (state->done) return false;
            state->waiters.push_back(s->WaitExternal(h, &cancelled));
            return true;
        }
        void await_resume() {
            std::lock_guard lock(state->mutex);
            if (!state->done) throw OperationCanceledException();  // player shut down
            if (state->exception) std::rethrow_exception(state->exception);
            if (state->cancelled) throw OperationCanceledException();
        }
    };

    static Task<T> Wait(std::shared_ptr<State> state) {
        // The awaiter holds a plain pointer: the parameter keeps the state alive for the whole wait.
        co_await Awaiter(state.get());
        if constexpr (!std::is_void_v<T>) co_return std::move(*state->value);
    }

    std::shared_ptr<State> m_State;
};

// ---- Combinators ------------------------------------------------------------------------------------------------

// Waits for every task; when several fail, the first failure in argument order is rethrown.
inline Task<> WhenAll(std::vector<Task<>> tasks) {
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            co_await t;
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

template <class T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::exception_ptr first;
    std::vector<T> results;
    results.reserve(tasks.size());
    for (auto& t : tasks) {
        try {
            results.push_back(co_await t);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
    co_return results;
}

template <class... A>
Task<> WhenAll(Task<A>... tasks) {
    std::vector<Task<>> all;
    (all.push_back([](Task<A> t) -> Task<> { co_await t; }(std::move(tasks))), ...);
    co_await WhenAll(std::move(all));
}

inline Task<> CompletedTask() { co_return; }
template <class T>
Task<T> FromResult(T value) {
    co_return value;
}

}  // namespace Engine
