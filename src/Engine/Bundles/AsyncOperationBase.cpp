#include "Engine/Bundles/AsyncOperationBase.h"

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
    // A scheduler that is no longer the running one has already resumed its waiters at its shutdown.
    Scheduler* current = detail::CurrentScheduler();
    for (auto& [scheduler, id] : waiters)
        if (scheduler == current) scheduler->ResumeExternal(id);
}

bool AsyncOperationBase::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    Scheduler* scheduler = detail::CurrentScheduler();
    if (!scheduler || operation->IsDone()) return false;
    operation->m_Waiters.emplace_back(scheduler, scheduler->WaitExternal(handle, &cancelled));
    return true;
}

void AsyncOperationBase::Awaiter::await_resume() const {
    if (!operation->IsDone()) throw OperationCanceledException();  // resumed by the player's shutdown
}

}  // namespace Engine::Bundles
