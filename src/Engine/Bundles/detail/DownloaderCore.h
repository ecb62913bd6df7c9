#pragma once
// The state of one download, shared by the downloader's main-thread side (Downloader.cpp) and its network
// thread (DownloaderCore.cpp). Which thread owns which member is written beside each group. Internal to
// the downloader.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/detail/FileVerifier.h"
#include "Engine/Bundles/detail/PartialFile.h"

namespace Engine::Bundles {

namespace DownloaderDetail {
using Clock = std::chrono::steady_clock;
enum class FileState { Pending, AwaitingAddress, Transferring, Verifying, WaitingRetry, Done };
}  // namespace DownloaderDetail

struct Downloader::Core : std::enable_shared_from_this<Downloader::Core> {
    // Set at construction, then read-only.
    std::vector<DownloadFile> files;
    DownloaderOptions options;
    PostToMainThread post;

    // Main thread only.
    RemoteAddress remoteAddress;
    std::function<void(int, int, int64_t, int64_t)> onProgress;
    std::function<void(const std::string&, int64_t)> onFileBegin;
    std::function<void(const std::string&, const BundleResult&)> onFileError;
    std::function<void()> onCompleted;
    bool detached = false;
    bool begun = false;
    EOperationStatus status = EOperationStatus::None;
    BundleResult result;
    int totalCount = 0, currentCount = 0;
    int64_t totalBytes = 0, currentBytes = 0;

    // Shared between the main thread and the worker, under `mutex`.
    std::mutex mutex;
    std::deque<size_t> pending;  // waiting files, front first
    struct Ready {
        size_t index;
        std::string url;
    };
    std::deque<Ready> ready;     // files with the address of their next try, waiting for a transfer slot
    struct Reply {
        size_t index;
        std::string url;
        BundleResult failure;
    };
    std::vector<Reply> replies;
    bool cancelRequested = false;
    bool waitingIdle = false;  // the worker waits for events with no transfer running
    CURLM* multi = nullptr;  // valid while the worker runs; wakeups go through it
    std::thread worker;
    struct Verified {
        size_t index;
        BundleResult result;
    };
    std::vector<Verified> verified;

    // Worker only. What arrives is copied to the verifier, whose threads write it to the file and hash it,
    // then check, sync and rename the file, so that neither writing nor hashing holds up the transfers.
    std::unique_ptr<FileVerifier> verifier;
    struct Transfer {
        size_t index = 0;
        CURL* easy = nullptr;
        PartialFile partial;
        std::shared_ptr<FileVerifier::Job> job;
        int64_t received = 0;     // bytes of the file received, resumed ones included
        int64_t receivedLastRound = -1;  // `received` at the end of the worker's previous round
        int64_t resumeFrom = 0;
        bool bodyStarted = false;
        int64_t contentRangeStart = -1;
        bool discard = false;     // the partial file is known to be wrong: remove it
        BundleResult failure;     // why the try failed, when the write or header callback knows it first
        DownloaderDetail::Clock::time_point lastActivity;
        char curlError[CURL_ERROR_SIZE] = {0};
        Core* core = nullptr;
    };
    std::vector<DownloaderDetail::FileState> state;
    std::vector<int> failures;     // earlier failed tries, carried-over ones included (for addresses)
    std::vector<int64_t> failedHere;  // failed tries made by this downloader (for the limit)
    std::vector<DownloaderDetail::Clock::time_point> retryAt;
    std::vector<size_t> waitingRetry;
    std::vector<std::unique_ptr<Transfer>> active;
    std::vector<CURL*> idleHandles;
    int inFlight = 0;          // transfers running
    size_t awaitingAddress = 0;  // files whose address the main thread has been asked for
    int64_t verifyingBytes = 0;  // bytes of files that have arrived and are being checked
    int doneCount = 0;
    int64_t doneBytes = 0;
    BundleResult outOfTries;  // set when a file ran out of tries
    DownloaderDetail::Clock::time_point lastProgressPost{};
    int64_t lastPostedBytes = -1;
    int lastPostedCount = -1;
    std::vector<std::pair<std::string, int64_t>> begunTries;  // file-begin callbacks not posted yet

    void Wake() {
        std::lock_guard<std::mutex> lock(mutex);
        if (multi) curl_multi_wakeup(multi);
    }

    void PostMain(std::function<void(Core&)> fn) {
        post([self = shared_from_this(), fn = std::move(fn)] {
            if (!self->detached) fn(*self);
        });
    }

    // The worker's body: the multi handle, the folders and the verifier, then rounds until every file is in
    // place, a file ran out of tries or the download was canceled; then it lets everything go and completes.
    void Run();
    CURLM* OpenMulti();  // published in `multi` for the wake-ups
    void StartVerifier();
    // The rounds of the network thread; success once every file is in place.
    BundleResult RunRounds(CURLM* m);
    // One round's steps, in order. TakeNews moves the answers and the verifiers' results out from under the
    // lock and tells whether the download was canceled.
    bool TakeNews(std::vector<Reply>& got, std::vector<Verified>& checked);
    void TakeAddresses(std::vector<Reply>& got);
    void TakeChecks(std::vector<Verified>& checked);
    void RequeueRetries();       // files whose retry pause is over go back to the front of the queue
    void StartReadyTransfers();  // free slots take the files whose address has come
    void AskForAddresses();      // ahead of the free slots, up to AddressLookahead
    void PerformTransfers(CURLM* m);
    void FlushPausedTransfers();
    void FailStalledTransfers();  // no byte for the time-out
    void WaitForEvents(CURLM* m);  // a socket event, a wake-up, the next retry or 100 ms; at once when work waits
    // Aborts what still runs (partial files stay for a later resume), stops the verifier, frees the handles.
    void ShutDown(CURLM* m);
    // Addresses are asked for ahead of the free transfer slots, up to this many files waiting for or
    // holding one: enough that the small files of several frames never wait for the main thread's next
    // task phase, few enough that one frame's calls stay short.
    size_t AddressLookahead() const { return static_cast<size_t>(std::max(128, 64 * options.maxConcurrency)); }
    struct Ask {
        size_t index;
        std::string name;
        int tries;
    };
    // Marks these files as waiting for the address of their next try (the worker; Begin before it starts).
    std::vector<Ask> MarkAsked(const std::vector<size_t>& indices);
    // Asks the remote-address function (main thread) and queues the answers for the worker.
    void Answer(const std::vector<Ask>& asks);
    void RequestAddresses(const std::vector<size_t>& indices) {
        PostMain([asks = MarkAsked(indices)](Core& core) { core.Answer(asks); });
    }
    // Posts the file-begin callbacks of the tries started since the last call, in one main-thread call.
    void PostBegun() {
        if (begunTries.empty()) return;
        PostMain([begun = std::move(begunTries)](Core& core) {
            if (core.onFileBegin)
                for (const auto& [name, size] : begun) core.onFileBegin(name, size);
        });
        begunTries.clear();
    }
    BundleResult PrepareFolders();
    void StartTransfer(size_t index, const std::string& url);
    void FinishTransfer(Transfer& t, CURLcode rc);
    void FailTry(size_t index, BundleResult failure);
    void PostProgress(bool force);
    void Complete(BundleResult result);
    int64_t CurrentBytes() const {
        int64_t bytes = doneBytes + verifyingBytes;
        for (const auto& t : active)
            if (files[t->index].size >= 0) bytes += t->received;
        return bytes;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);
};

}  // namespace Engine::Bundles
