#include "Engine/Bundles/AsyncOperationBase.h"

#include <algorithm>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/Task.h"

namespace Engine::Bundles {

void AsyncOperationBase::OnCompleted(std::function<void()> callback) {
    if (!callback) return;
    if (!IsDone()) {
        m_Callbacks.push_back(std::move(callback));
        return;
    }
    if (Player* player = Player::Current()) player->Post(std::move(callback));
}

void AsyncOperationBase::Finish(bool succeeded, std::string error) {
    if (IsDone()) return;
    m_Status = succeeded ? EOperationStatus::Succeeded : EOperationStatus::Failed;
    m_Error = succeeded ? std::string() : (error.empty() ? std::string(TypeName()) + " failed" : std::move(error));
    auto callbacks = std::move(m_Callbacks);
    m_Callbacks.clear();
    auto waiters = std::move(m_Waiters);
    m_Waiters.clear();
    for (auto& callback : callbacks) {
        try {
            callback();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    }
    // A scheduler that is no longer the running one has already resumed its waiters at its shutdown. A
    // cancellable await that its token ended first is not resumed again.
    Scheduler* current = detail::CurrentScheduler();
    for (auto& waiter : waiters) {
        AwaitEnd pending = AwaitEnd::Pending;
        if (waiter.race && !waiter.race->compare_exchange_strong(pending, AwaitEnd::Completed)) continue;
        if (waiter.scheduler == current) waiter.scheduler->ResumeExternal(waiter.id);
    }
}

bool AsyncOperationBase::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    Scheduler* scheduler = detail::CurrentScheduler();
    if (!scheduler || operation->IsDone()) return false;
    operation->m_Waiters.push_back({scheduler, scheduler->WaitExternal(handle, &cancelled), nullptr});
    return true;
}

void AsyncOperationBase::Awaiter::await_resume() const {
    if (!operation->IsDone()) throw OperationCanceledException();  // resumed by the player's shutdown
}

// ---- Cancellable await ----------------------------------------------------------------------------------------

AsyncOperationBase::CancellableAwaiter::CancellableAwaiter(std::shared_ptr<AsyncOperationBase> operation,
                                                           CancellationToken token)
    : m_Operation(std::move(operation)), m_Token(std::move(token)) {}

bool AsyncOperationBase::CancellableAwaiter::await_suspend(std::coroutine_handle<> handle) {
    Scheduler* scheduler = detail::CurrentScheduler();
    if (!scheduler || await_ready()) return false;
    m_Race = std::make_shared<AwaitRace>(AwaitEnd::Pending);
    m_Scheduler = scheduler;
    m_Waiter = scheduler->WaitExternal(handle, &m_ShutDown);
    m_Operation->m_Waiters.push_back({scheduler, m_Waiter, m_Race});
    // The registration holds no pointer into this awaiter or the task: it may outlive the await for a moment
    // on another thread. A token cancelled in between runs it here, and the resumption still waits for the
    // next task phase.
    m_Registration = m_Token.Register([race = m_Race, scheduler, id = m_Waiter] {
        AwaitEnd pending = AwaitEnd::Pending;
        if (race->compare_exchange_strong(pending, AwaitEnd::Cancelled)) scheduler->ResumeExternal(id);
    });
    return true;
}

void AsyncOperationBase::CancellableAwaiter::await_resume() {
    const AwaitEnd end = m_Race ? m_Race->load() : AwaitEnd::Pending;
    End();
    if (m_ShutDown || end == AwaitEnd::Cancelled) throw OperationCanceledException();
    if (end == AwaitEnd::Completed) return;
    // Not suspended: ready at once, or no player that could resume the task.
    if (m_Token.IsCancellationRequested() || !m_Operation->IsDone()) throw OperationCanceledException();
}

void AsyncOperationBase::CancellableAwaiter::End() {
    if (m_Registration != 0) m_Token.Unregister(std::exchange(m_Registration, 0));
    if (!m_Scheduler) return;
    m_Scheduler = nullptr;
    auto& waiters = m_Operation->m_Waiters;
    waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                                 [this](const Waiter& w) { return w.race == m_Race; }),
                  waiters.end());
}

}  // namespace Engine::Bundles
