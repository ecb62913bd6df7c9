#pragma once
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Cancellation.h"

namespace Engine {
class Scheduler;
}

namespace Engine::Bundles {

// Base of every operation and handle of the package layer: a status (processing, then succeeded or failed),
// an error text when it failed, and completion on the main thread inside the player loop. An operation is
// awaitable from an Engine::Task (`co_await *operation;`, or `co_await operation->WithCancellation(token);`
// to let a token end the wait); awaiting never throws for a failed operation (read Status and Error), only
// OperationCanceledException when the token or the player's shutdown comes first. Main thread only.
class AsyncOperationBase : public std::enable_shared_from_this<AsyncOperationBase> {
    // Which of the two ends of a cancellable await came first (shared with the operation and the token's
    // registration, which may run on the thread that cancels).
    enum class AwaitEnd { Pending, Completed, Cancelled };
    using AwaitRace = std::atomic<AwaitEnd>;

public:
    AsyncOperationBase() = default;
    virtual ~AsyncOperationBase() = default;
    AsyncOperationBase(const AsyncOperationBase&) = delete;
    AsyncOperationBase& operator=(const AsyncOperationBase&) = delete;

    EOperationStatus Status() const { return m_Status; }
    const std::string& Error() const { return m_Error; }
    // What kind of failure ended the operation, for the operations that say it (a package's initialisation,
    // manifest update, pre-download and cache clear, and Cancelled for any operation its package's
    // destruction ended); None otherwise.
    EBundleFailure FailureKind() const { return m_FailureKind; }
    bool IsDone() const { return m_Status == EOperationStatus::Succeeded || m_Status == EOperationStatus::Failed; }
    // The name of the operation's class, e.g. "InitializationOperation".
    virtual const char* TypeName() const = 0;

    // Runs `callback` on the main thread once the operation is done (in the next phase that runs posted work when
    // it already is).
    void OnCompleted(std::function<void()> callback);

    struct Awaiter {
        AsyncOperationBase* operation;
        bool cancelled = false;
        bool await_ready() const noexcept { return operation->IsDone(); }
        bool await_suspend(std::coroutine_handle<> handle);
        void await_resume() const;
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

    // An await of the operation that `token` can end. The task resumes in the posted-work phase after the operation
    // completes or the token is cancelled, whichever comes first; after a cancellation (also one made before
    // the await, which wins over an operation already done) the await throws OperationCanceledException.
    // Nothing polls: the operation's completion and a registration on the token resume the task, and the
    // registration and the operation's record of the waiter are removed when the await ends, so a completion
    // after a cancellation (or a cancellation after the completion) resumes nothing. The awaiter holds the
    // operation (which must be owned by a std::shared_ptr) while it lives. Awaited on the main thread; the
    // token may be cancelled from any thread.
    class CancellableAwaiter {
    public:
        CancellableAwaiter(std::shared_ptr<AsyncOperationBase> operation, CancellationToken token);
        ~CancellableAwaiter() { End(); }
        CancellableAwaiter(const CancellableAwaiter&) = delete;
        CancellableAwaiter& operator=(const CancellableAwaiter&) = delete;

        bool await_ready() const noexcept { return m_Token.IsCancellationRequested() || m_Operation->IsDone(); }
        bool await_suspend(std::coroutine_handle<> handle);
        void await_resume();

    private:
        void End();
        std::shared_ptr<AsyncOperationBase> m_Operation;
        CancellationToken m_Token;
        std::shared_ptr<AwaitRace> m_Race;
        Scheduler* m_Scheduler = nullptr;  // set while the task is suspended here
        uint64_t m_Waiter = 0;
        int m_Registration = 0;
        bool m_ShutDown = false;  // resumed by the player's shutdown
    };
    CancellableAwaiter WithCancellation(CancellationToken token) {
        return CancellableAwaiter(shared_from_this(), std::move(token));
    }

protected:
    void SetProcessing() { m_Status = EOperationStatus::Processing; }
    // Ends the operation (main thread): sets the outcome, runs the completion callbacks and resumes the tasks
    // that await it (in the posted-work phase running now, or the next one). Later calls change nothing.
    void Finish(bool succeeded, std::string error = {});
    // Ends the operation with `failure` (its kind and its reason); a success is taken as a refusal.
    void Fail(const BundleResult& failure) {
        if (IsDone()) return;
        m_FailureKind = failure.Failed() ? failure.Kind() : EBundleFailure::Refused;
        Finish(false, failure.Reason());
    }

private:
    friend class PackageCore;
    friend class AssetProvider;
    // A task suspended on this operation; `race` is set for a cancellable await.
    struct Waiter {
        Scheduler* scheduler;
        uint64_t id;
        std::shared_ptr<AwaitRace> race;
    };
    EOperationStatus m_Status = EOperationStatus::None;
    std::string m_Error;
    EBundleFailure m_FailureKind = EBundleFailure::None;
    std::vector<std::function<void()>> m_Callbacks;
    std::vector<Waiter> m_Waiters;
};

}  // namespace Engine::Bundles
