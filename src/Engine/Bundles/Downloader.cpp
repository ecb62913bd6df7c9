/*
 * Checks a download list, seeds the shared Core with it and starts the one worker thread that
 * carries out the transfers. Begin validates, asks for the first addresses on the calling thread
 * and then hands control to Core::Run. While the worker runs, Cancel and MoveToFront act on it by
 * changing Core fields under its mutex. Callbacks must be assigned before Begin, which copies them
 * into the Core.
 */
#include "Engine/Bundles/Downloader.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/detail/DownloaderCore.h"

namespace Engine::Bundles {

namespace {

void GlobalInitOnce() {
    // Several downloaders may begin in one process; the flag lets curl's global set-up run once,
    // and a concurrent caller waits until it has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Downloader::Downloader(std::vector<DownloadFile> files, DownloaderOptions options, RemoteAddress remoteAddress,
                       PostToMainThread postToMainThread)
    : m_Core(std::make_shared<Core>()) {
    Core& c = *m_Core;
    c.files = std::move(files);
    c.options = std::move(options);
    // Out-of-range options are clamped: a concurrency of 0 becomes 1, and failedTryAgain of -1
    // becomes 0, which means a single try. A connect time-out of 0 with a timeout of 60000 ms
    // becomes 60000 ms.
    if (c.options.maxConcurrency < 1) c.options.maxConcurrency = 1;
    if (c.options.failedTryAgain < 0) c.options.failedTryAgain = 0;
    if (c.options.connectTimeout.count() <= 0) c.options.connectTimeout = c.options.timeout;
    c.remoteAddress = std::move(remoteAddress);
    c.post = std::move(postToMainThread);
    c.totalCount = static_cast<int>(c.files.size());
    // Unknown sizes (-1) count as 0, so sizes 100, -1 and 50 give a total of 150.
    for (const auto& f : c.files) c.totalBytes += std::max<int64_t>(f.size, 0);
    for (size_t i = 0; i < c.files.size(); ++i) {
        c.pending.push_back(i);
        if (c.files[i].bundleName.empty()) c.files[i].bundleName = c.files[i].fileName;
    }
}

Downloader::~Downloader() {
    m_Core->detached = true;
    {
        // The lock ends before the join below, because a worker waiting for this mutex could
        // otherwise never finish.
        std::lock_guard<std::mutex> lock(m_Core->mutex);
        m_Core->cancelRequested = true;
        if (m_Core->multi) curl_multi_wakeup(m_Core->multi);
    }
    // Not joinable when Begin was never called or refused to start.
    if (m_Core->worker.joinable()) m_Core->worker.join();
}

void Downloader::Begin() {
    Core& c = *m_Core;
    if (c.begun) return;
    c.begun = true;
    c.onProgress = OnProgress;
    c.onFileBegin = OnFileBegin;
    c.onFileError = OnFileError;
    c.onCompleted = OnCompleted;
    c.status = EOperationStatus::Processing;
    BundleResult invalid;
    // Each refusal overwrites the one before, so the last failed check supplies the reason.
    const auto refuse = [&](std::string reason) { invalid = BundleResult::Failure(EBundleFailure::Refused, std::move(reason)); };
    for (const auto& f : c.files) {
        if (auto e = FileNameRules::CheckFileName(f.fileName); e.Failed()) refuse(e.Reason());
        else if (f.destination.empty()) refuse("file " + f.fileName + " has no destination");
    }
    if (c.options.tempFolder.empty()) refuse("the downloader has no temporary folder");
    if (!c.remoteAddress || !c.post) refuse("the downloader has no remote-address or main-thread function");
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        // A Cancel made before Begin takes effect here and replaces any refusal found above.
        if (c.cancelRequested) invalid = BundleResult::Failure(EBundleFailure::Cancelled, "download canceled");
    }
    if (invalid.Failed()) {
        // Without a post function the failure is stored directly and onCompleted is not called.
        if (!c.post) {
            c.status = EOperationStatus::Failed;
            c.result = invalid;
            return;
        }
        c.PostMain([invalid](Core& core) {
            core.status = EOperationStatus::Failed;
            core.result = invalid;
            if (core.onCompleted) core.onCompleted();
        });
        return;
    }
    c.failures.assign(c.files.size(), 0);
    // Starts at zero for this run, while failures takes over the earlier counts: a file with 2
    // recorded failures begins with failures 2 and failedHere 0.
    c.failedHere.assign(c.files.size(), 0);
    if (c.options.failureCounts)
        for (size_t i = 0; i < c.files.size(); ++i) {
            auto it = c.options.failureCounts->find(c.files[i].fileName);
            if (it != c.options.failureCounts->end()) c.failures[i] = it->second;
        }
    c.state.assign(c.files.size(), DownloaderDetail::FileState::Pending);
    c.retryAt.assign(c.files.size(), DownloaderDetail::Clock::time_point{});
    // The first addresses are asked here, on the main thread already, so the first transfers need not
    // wait for the next task phase; the worker asks for the rest ahead of its free slots.
    std::vector<size_t> first;
    // No lock is needed for the queue yet, since the worker starts only at the end of Begin.
    while (!c.pending.empty() && first.size() < c.AddressLookahead()) {
        first.push_back(c.pending.front());
        c.pending.pop_front();
    }
    c.Answer(c.MarkAsked(first));
    GlobalInitOnce();
    // The thread gets a raw pointer and does not keep the Core alive; the destructor's join, made
    // before m_Core is released, keeps the pointer valid.
    c.worker = std::thread([core = m_Core.get()] { core->Run(); });
}

void Downloader::Cancel() {
    Core& c = *m_Core;
    std::lock_guard<std::mutex> lock(c.mutex);
    c.cancelRequested = true;
    if (c.multi) curl_multi_wakeup(c.multi);
}

void Downloader::MoveToFront(const std::vector<std::string>& bundleNames) {
    Core& c = *m_Core;
    std::lock_guard<std::mutex> lock(c.mutex);
    // With a, b, c, d pending and the names c, d, the walk first gives d, a, b, c and then c, d,
    // a, b.
    for (auto name = bundleNames.rbegin(); name != bundleNames.rend(); ++name) {
        auto it = std::find_if(c.pending.begin(), c.pending.end(),
                               [&](size_t i) { return c.files[i].bundleName == *name; });
        if (it != c.pending.end()) {
            const size_t index = *it;
            c.pending.erase(it);
            c.pending.push_front(index);
            continue;
        }
        // A file whose address is known but whose transfer has not started yet is still waiting.
        auto r = std::find_if(c.ready.begin(), c.ready.end(),
                              [&](const Core::Ready& w) { return c.files[w.index].bundleName == *name; });
        if (r == c.ready.end()) continue;
        // Moved out before the erase, which destroys the element and invalidates the iterator.
        Core::Ready waiting = std::move(*r);
        c.ready.erase(r);
        c.ready.push_front(std::move(waiting));
    }
}

EOperationStatus Downloader::Status() const { return m_Core->status; }
bool Downloader::IsDone() const {
    return m_Core->status == EOperationStatus::Succeeded || m_Core->status == EOperationStatus::Failed;
}
const BundleResult& Downloader::Failure() const { return m_Core->result; }
int Downloader::TotalDownloadCount() const { return m_Core->totalCount; }
int Downloader::CurrentDownloadCount() const { return m_Core->currentCount; }
int64_t Downloader::TotalDownloadBytes() const { return m_Core->totalBytes; }
int64_t Downloader::CurrentDownloadBytes() const { return m_Core->currentBytes; }

}  // namespace Engine::Bundles
