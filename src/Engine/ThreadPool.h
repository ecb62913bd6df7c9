#pragma once
// A fixed pool of worker threads for work queued off the main thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

class ThreadPool {
public:
    explicit ThreadPool(unsigned workers = 0);  // 0: one per core, at most 8
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void Queue(std::function<void()> work);
    // Runs what is queued, then stops the workers.
    void Shutdown();
    static bool IsWorkerThread();

private:
    void Run();
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Work;
    std::vector<std::thread> m_Threads;
    bool m_Stopping = false;
};

}  // namespace Engine
