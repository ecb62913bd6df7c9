#pragma once
// A re-entrant lock for a hot path that is rarely contended: taking it when free is one compare-and-swap and
// giving it back a plain store (a recursive pthread mutex costs several atomic operations more). The thread
// that holds it may take it again; another thread spins briefly, then yields, then sleeps in short naps
// until it is given back (so a waiter may notice the release up to a nap late). Satisfies BasicLockable, for
// std::lock_guard.
//
// Threads: any. Failure: none (unlock by a thread that does not hold it is undefined, as for any mutex).
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace ZK::FW::detail {

class ReentrantLock {
public:
    void lock() {
        const std::thread::id me = std::this_thread::get_id();
        if (m_Owner.load(std::memory_order_relaxed) == me) {
            ++m_Depth;
            return;
        }
        int expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kLocked, std::memory_order_acquire)) Contend(expected);
        m_Owner.store(me, std::memory_order_relaxed);
        m_Depth = 1;
    }

    void unlock() {
        if (--m_Depth > 0) return;
        m_Owner.store(std::thread::id(), std::memory_order_relaxed);
        m_State.store(kFree, std::memory_order_release);
    }

private:
    static constexpr int kFree = 0, kLocked = 1;

    void Contend(int) {
        for (unsigned attempt = 0;; ++attempt) {
            if (attempt < 128) {
#if defined(__x86_64__) || defined(__i386__)
                _mm_pause();
#endif
            } else if (attempt < 256) {
                std::this_thread::yield();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            if (m_State.load(std::memory_order_relaxed) != kFree) continue;
            int expected = kFree;
            if (m_State.compare_exchange_weak(expected, kLocked, std::memory_order_acquire)) return;
        }
    }

    std::atomic<int> m_State{kFree};
    std::atomic<std::thread::id> m_Owner{};
    int m_Depth = 0;  // touched only by the holder
};

}  // namespace ZK::FW::detail
