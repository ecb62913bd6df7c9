/*
 * Lets one side cancel work that others watch. A source and its tokens share one state, held by
 * shared_ptr, so a token stays usable after its source is gone. Watchers either poll the atomic
 * flag or register callbacks; the mutex orders registration against cancelling, and callbacks run
 * outside it. Cancelling happens once and cannot be undone.
 */
#pragma once
// Cancellation tokens for tasks: a source cancels, tokens observe; registrations run on cancel.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace Engine {

class OperationCanceledException : public std::runtime_error {
public:
    OperationCanceledException() : std::runtime_error("The operation was canceled.") {}
};

namespace detail {
struct CancellationState {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::vector<std::pair<int, std::function<void()>>> callbacks;
    // Ids start at 1, which leaves 0 free to mean "nothing registered".
    int next = 1;
};
}  // namespace detail

class CancellationToken {
public:
    CancellationToken() = default;
    static CancellationToken None() { return {}; }
    bool CanBeCanceled() const { return static_cast<bool>(m_State); }
    bool IsCancellationRequested() const { return m_State && m_State->cancelled.load(std::memory_order_acquire); }
    void ThrowIfCancellationRequested() const {
        if (IsCancellationRequested()) throw OperationCanceledException();
    }
    // Runs `callback` on cancel (at once when already cancelled). Returns an id for Unregister.
    int Register(std::function<void()> callback) const;
    void Unregister(int id) const;

private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> s) : m_State(std::move(s)) {}
    std::shared_ptr<detail::CancellationState> m_State;
};

class CancellationTokenSource {
public:
    CancellationTokenSource() : m_State(std::make_shared<detail::CancellationState>()) {}
    CancellationToken Token() const { return CancellationToken(m_State); }
    bool IsCancellationRequested() const { return m_State->cancelled.load(std::memory_order_acquire); }
    void Cancel();

private:
    std::shared_ptr<detail::CancellationState> m_State;
};

inline int CancellationToken::Register(std::function<void()> callback) const {
    // A default token can never be cancelled, so the callback is dropped without being run.
    if (!m_State) return 0;
    {
        std::lock_guard lock(m_State->mutex);
        // Checked under the lock because Cancel() sets the flag and takes the list under the same
        // lock: a callback is either in that list or sees the flag here, so none is lost.
        if (!m_State->cancelled.load()) {
            int id = m_State->next++;
            m_State->callbacks.emplace_back(id, std::move(callback));
            return id;
        }
    }
    // Runs on the caller's thread with the lock released, so the callback may use this token again
    // without a deadlock.
    callback();
    return 0;
}

// Once Cancel() has taken the list, the id is no longer found and the callback still runs.
inline void CancellationToken::Unregister(int id) const {
    if (!m_State || id == 0) return;
    std::lock_guard lock(m_State->mutex);
    auto& cbs = m_State->callbacks;
    for (auto it = cbs.begin(); it != cbs.end(); ++it) {
        if (it->first == id) {
            cbs.erase(it);
            return;
        }
    }
}

inline void CancellationTokenSource::Cancel() {
    std::vector<std::pair<int, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(m_State->mutex);
        // Only the first call gets past this, so callbacks run once.
        if (m_State->cancelled.exchange(true)) return;
        callbacks.swap(m_State->callbacks);
    }
    for (auto& [id, cb] : callbacks) cb();
}

}  // namespace Engine
