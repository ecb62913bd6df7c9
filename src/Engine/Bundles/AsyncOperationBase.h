#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Bundles/BundleTypes.h"

namespace Engine {
class Scheduler;
}

namespace Engine::Bundles {

// Base of every operation and handle of the package layer: a status (processing, then succeeded or failed),
// an error text when it failed, and completion on the main thread inside the player loop. An operation is
// awaitable from an Engine::Task (`co_await *operation;`); awaiting never throws for a failed operation (read
// Status and Error), only OperationCanceledException when the player shuts down first. Main thread only.
class AsyncOperationBase : public std::enable_shared_from_this<AsyncOperationBase> {
public:
    AsyncOperationBase() = default;
    virtual ~AsyncOperationBase() = default;
    AsyncOperationBase(const AsyncOperationBase&) = delete;
    AsyncOperationBase& operator=(const AsyncOperationBase&) = delete;

    EOperationStatus Status() const { return m_Status; }
    const std::string& Error() const { return m_Error; }
    bool IsDone() const { return m_Status == EOperationStatus::Succeeded || m_Status == EOperationStatus::Failed; }
    // The name of the operation's class, e.g. "InitializationOperation".
    virtual const char* TypeName() const = 0;

    // Runs `callback` on the main thread once the operation is done (in the next task phase when it already is).
    void OnCompleted(std::function<void()> callback);

    struct Awaiter {
        AsyncOperationBase* operation;
        bool cancelled = false;
        bool await_ready() const noexcept { return operation->IsDone(); }
        bool await_suspend(std::coroutine_handle<> handle);
        void await_resume() const;
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

protected:
    void SetProcessing() { m_Status = EOperationStatus::Processing; }
    // Ends the operation (main thread): sets the outcome, runs the completion callbacks and resumes the tasks
    // that await it (in the next task phase). Later calls change nothing.
    void Finish(bool succeeded, std::string error = {});

private:
    friend class PackageCore;
    friend class AssetProvider;
    EOperationStatus m_Status = EOperationStatus::None;
    std::string m_Error;
    std::vector<std::function<void()>> m_Callbacks;
    std::vector<std::pair<Scheduler*, uint64_t>> m_Waiters;
};

}  // namespace Engine::Bundles
