/*
 * Runs queued work on a fixed set of threads sharing one deque, which m_Mutex guards and m_Wake
 * announces. Queue appends at the back; a worker in Run takes from the front and releases the lock
 * before running the work. Shutdown raises m_Stopping, and the workers then drain the deque and
 * leave.
 */
#include "Engine/ThreadPool.h"

#include <algorithm>

#include "Engine/Log.h"

namespace Engine {
namespace {
thread_local bool t_IsWorker = false;
}

ThreadPool::ThreadPool(unsigned workers) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 2, and 16
    // becomes 8.
    if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned i = 0; i < workers; ++i) m_Threads.emplace_back([this] { Run(); });
}

ThreadPool::~ThreadPool() { Shutdown(); }

void ThreadPool::Queue(std::function<void()> work) {
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Stopping) {
            m_Work.push_back(std::move(work));
            m_Wake.notify_one();
            return;
        }
    }
    work();  // after shutdown the caller's thread does the work, so nothing queued is lost
}

void ThreadPool::Shutdown() {
    {
        std::lock_guard lock(m_Mutex);
        // A repeated call, such as the destructor's after an explicit Shutdown, ends here.
        if (m_Stopping && m_Threads.empty()) return;
        m_Stopping = true;
    }
    m_Wake.notify_all();
    for (auto& t : m_Threads)
        if (t.joinable()) t.join();
    m_Threads.clear();
}

bool ThreadPool::IsWorkerThread() { return t_IsWorker; }

void ThreadPool::Run() {
    t_IsWorker = true;
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_Mutex);
            m_Wake.wait(lock, [this] { return m_Stopping || !m_Work.empty(); });
            if (m_Work.empty()) return;  // stopping and drained
            work = std::move(m_Work.front());
            m_Work.pop_front();
        }
        // An exception leaving a thread's function would end the process through std::terminate.
        try {
            work();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        } catch (...) {
            Debug::LogException("unknown exception on a worker thread");
        }
    }
}

}  // namespace Engine
