// The network thread of a download: asks for addresses ahead of the free slots, runs the transfers on a
// curl multi handle, hands what arrives to the verifier (which writes, hashes and renames the files),
// retries failed tries and reports progress; see Downloader.h for the behaviour and DownloaderCore.h for the state.
#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "Engine/Bundles/detail/DownloaderCore.h"

namespace Engine::Bundles {

using DownloaderDetail::Clock;
using DownloaderDetail::FileState;

namespace {

std::string Seconds(std::chrono::milliseconds ms) {
    const auto count = ms.count();
    if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
    return std::to_string(count) + " ms";
}

BundleResult Fail(EBundleFailure kind, std::string reason) { return BundleResult::Failure(kind, std::move(reason)); }

// A failed system call: the errno reason (permission denied, read-only file system, no space left).
BundleResult IoFailure(const char* what) {
    const int error = errno;
    return Fail(EBundleFailure::Io, std::string(what) + ": " + std::strerror(error));
}

// What a transfer curl ended with `rc` says: a bad address is refused, anything else is the network's
// (no connection, reset, time-out, a body cut short).
BundleResult TransferFailure(CURLcode rc, const char* detail) {
    std::string reason = curl_easy_strerror(rc);
    if (detail[0]) reason += std::string(": ") + detail;
    const bool badAddress = rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL;
    return Fail(badAddress ? EBundleFailure::Refused : EBundleFailure::Network, std::move(reason));
}

BundleResult StatusFailure(long code) { return Fail(EBundleFailure::HttpStatus, "HTTP status " + std::to_string(code)); }

}  // namespace

void Downloader::Core::Run() {
    CURLM* m = OpenMulti();
    BundleResult result = PrepareFolders();
    StartVerifier();
    PostProgress(true);
    if (result.Succeeded()) result = RunRounds(m);
    ShutDown(m);
    // Reported only now, once every file and lock of this download is released.
    if (result.Succeeded() && options.onFilesInPlace) options.onFilesInPlace();
    Complete(result);
}

CURLM* Downloader::Core::OpenMulti() {
    CURLM* m = curl_multi_init();
    curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, static_cast<long>(options.maxConcurrency * 2 + 4));
    std::lock_guard<std::mutex> lock(mutex);
    multi = m;
    return m;
}

void Downloader::Core::StartVerifier() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned verifierCount = std::min<unsigned>({4u, cores, static_cast<unsigned>(options.maxConcurrency)});
    const FileVerifier::Options checks{options.syncBeforeRename, options.resume};
    verifier = std::make_unique<FileVerifier>(files, checks, [this](size_t index, const BundleResult& r) {
        std::lock_guard<std::mutex> lock(mutex);
        verified.push_back(Verified{index, r});
        // While transfers run the thread comes round often enough to take the results; it is woken for
        // a failure (its retry) and when it waits with nothing else to wake it.
        if (multi && (r.Failed() || waitingIdle)) curl_multi_wakeup(multi);
    });
    verifier->Start(verifierCount);
}

BundleResult Downloader::Core::RunRounds(CURLM* m) {
    for (;;) {
        std::vector<Reply> got;
        std::vector<Verified> checked;
        if (TakeNews(got, checked)) return Fail(EBundleFailure::Cancelled, "download canceled");
        TakeAddresses(got);
        TakeChecks(checked);
        RequeueRetries();
        StartReadyTransfers();
        PostBegun();
        AskForAddresses();
        PerformTransfers(m);
        FlushPausedTransfers();
        FailStalledTransfers();
        if (outOfTries.Failed()) return outOfTries;
        if (doneCount == static_cast<int>(files.size())) return {};
        PostProgress(false);
        WaitForEvents(m);
    }
}

bool Downloader::Core::TakeNews(std::vector<Reply>& got, std::vector<Verified>& checked) {
    std::lock_guard<std::mutex> lock(mutex);
    got.swap(replies);
    checked.swap(verified);
    return cancelRequested;
}

void Downloader::Core::TakeAddresses(std::vector<Reply>& got) {
    for (auto& r : got) {
        --awaitingAddress;
        if (r.failure.Failed()) {
            FailTry(r.index, std::move(r.failure));
        } else {
            std::lock_guard<std::mutex> lock(mutex);
            ready.push_back(Ready{r.index, std::move(r.url)});
        }
    }
}

void Downloader::Core::TakeChecks(std::vector<Verified>& checked) {
    for (auto& v : checked) {
        const int64_t size = std::max<int64_t>(files[v.index].size, 0);
        verifyingBytes -= size;
        if (v.result.Failed()) {
            FailTry(v.index, std::move(v.result));
            continue;
        }
        state[v.index] = FileState::Done;
        ++doneCount;
        doneBytes += size;
    }
}

void Downloader::Core::RequeueRetries() {
    const auto now = Clock::now();
    // Files whose retry pause is over go back to the front of the queue.
    for (size_t k = 0; k < waitingRetry.size();) {
        const size_t i = waitingRetry[k];
        if (retryAt[i] > now) {
            ++k;
            continue;
        }
        waitingRetry.erase(waitingRetry.begin() + static_cast<std::ptrdiff_t>(k));
        state[i] = FileState::Pending;
        std::lock_guard<std::mutex> lock(mutex);
        pending.push_front(i);
    }
}

void Downloader::Core::StartReadyTransfers() {
    // Transfers start from the files whose address has come.
    while (outOfTries.Succeeded() && inFlight < options.maxConcurrency) {
        std::optional<Ready> next;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!ready.empty()) {
                next = std::move(ready.front());
                ready.pop_front();
            }
        }
        if (!next) break;
        StartTransfer(next->index, next->url);
    }
}

void Downloader::Core::AskForAddresses() {
    // Addresses are asked for ahead of the free slots, in one main-thread call for all that fit.
    if (outOfTries.Failed()) return;
    std::vector<size_t> ask;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const size_t window = AddressLookahead();
        while (!pending.empty() && awaitingAddress + ready.size() + ask.size() < window) {
            ask.push_back(pending.front());
            pending.pop_front();
        }
    }
    if (!ask.empty()) RequestAddresses(ask);
}

void Downloader::Core::PerformTransfers(CURLM* m) {
    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        FinishTransfer(*t, msg->data.result);
    }
}

void Downloader::Core::FlushPausedTransfers() {
    // What a transfer that paused holds goes to the file, so that a stall or a kill keeps it.
    for (auto& t : active) {
        if (t->received == t->receivedLastRound) verifier->Flush(*t->job);
        t->receivedLastRound = t->received;
    }
}

void Downloader::Core::FailStalledTransfers() {
    // A try that received nothing for the time-out fails.
    for (size_t k = 0; k < active.size();) {
        Transfer& t = *active[k];
        if (Clock::now() - t.lastActivity > options.timeout) {
            t.failure = Fail(EBundleFailure::Network, "no data for " + Seconds(options.timeout));
            FinishTransfer(t, CURLE_OPERATION_TIMEDOUT);
            continue;  // FinishTransfer removed it
        }
        ++k;
    }
}

void Downloader::Core::WaitForEvents(CURLM* m) {
    int waitMs = 100;
    const auto later = Clock::now();
    for (const size_t i : waitingRetry) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(retryAt[i] - later).count();
        waitMs = static_cast<int>(std::clamp<int64_t>(ms, 0, waitMs));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A slot that a finished transfer freed takes the next file with an address at once, not after
        // the next socket event (with small files every slot may free in the same round); results
        // already there are taken at once too.
        if ((inFlight < options.maxConcurrency && !ready.empty()) || !verified.empty() || !replies.empty())
            waitMs = 0;
        waitingIdle = inFlight == 0;
    }
    curl_multi_poll(m, nullptr, 0, waitMs, nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    waitingIdle = false;
}

void Downloader::Core::ShutDown(CURLM* m) {
    // Abort what is still running; partial files stay for a later resume.
    for (auto& t : active) {
        const bool keep =
            PartialFile::Keeps(files[t->index], options.resume, t->partial.IsUniqueName(), t->received, false);
        if (t->job) verifier->Abandon(*t->job, keep);
        curl_multi_remove_handle(m, t->easy);
        curl_easy_cleanup(t->easy);
        t->partial.Close();
        if (!keep) ::unlink(t->partial.Path().c_str());
    }
    active.clear();
    verifier->Stop();  // writes what arrived; unchecked files stay temporary and a later download redoes them
    verifier.reset();
    for (CURL* e : idleHandles) curl_easy_cleanup(e);
    idleHandles.clear();
    {
        std::lock_guard<std::mutex> lock(mutex);
        multi = nullptr;
    }
    curl_multi_cleanup(m);
}

BundleResult Downloader::Core::PrepareFolders() {
    // The temporary folder and every destination folder, once per download; a folder that cannot be made
    // fails the download with the reason (permission denied, read-only, disk full).
    std::set<std::filesystem::path> folders{options.tempFolder};
    for (const auto& f : files) folders.insert(f.destination.parent_path());
    for (const auto& folder : folders) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return Fail(EBundleFailure::Io, "cannot create the folder " + folder.string() + ": " + ec.message());
        if (!std::filesystem::is_directory(folder, ec))
            return Fail(EBundleFailure::Io, "cannot create the folder " + folder.string() + ": " + std::strerror(ENOTDIR));
    }
    return {};
}

std::vector<Downloader::Core::Ask> Downloader::Core::MarkAsked(const std::vector<size_t>& indices) {
    std::vector<Ask> asks;
    asks.reserve(indices.size());
    for (const size_t index : indices) {
        state[index] = FileState::AwaitingAddress;
        ++awaitingAddress;
        asks.push_back(Ask{index, files[index].fileName, failures[index]});
    }
    return asks;
}

void Downloader::Core::Answer(const std::vector<Ask>& asks) {
    std::vector<Reply> answers;
    answers.reserve(asks.size());
    for (const Ask& ask : asks) {
        Reply reply{ask.index, {}, {}};
        std::string why;
        try {
            reply.url = remoteAddress(ask.name, ask.tries);
            if (reply.url.empty()) why = "the remote-address function gave no address";
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
            why = "the remote-address function failed";
        }
        if (!why.empty()) reply.failure = Fail(EBundleFailure::Missing, "no address: " + why);
        answers.push_back(std::move(reply));
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& a : answers) replies.push_back(std::move(a));
    if (multi) curl_multi_wakeup(multi);
}

void Downloader::Core::StartTransfer(size_t index, const std::string& url) {
    const DownloadFile& f = files[index];
    ++inFlight;
    auto t = std::make_unique<Transfer>();
    t->core = this;
    t->index = index;
    t->lastActivity = Clock::now();

    // The usual temporary name, locked so that two downloaders never write one file (a unique one
    // otherwise); an earlier try of this download may still be letting go of it in the verifier.
    BundleResult opened = t->partial.Open(options.tempFolder, f.fileName, [this](const std::filesystem::path& path) {
        return verifier->WaitForAbandoned(path);
    });
    if (opened.Failed()) {
        --inFlight;
        FailTry(index, std::move(opened));
        return;
    }
    const int64_t existing = std::max<int64_t>(t->partial.SizeAtOpen(), 0);
    if (PartialFile::Resumes(f, options.resume, t->partial.IsUniqueName(), existing)) {
        // Ask for the rest; the verifier reads back and hashes what the file holds.
        t->resumeFrom = existing;
        t->received = existing;
    }
    if (t->resumeFrom == 0 && existing > 0 && ::ftruncate(t->partial.Fd(), 0) != 0) {
        --inFlight;
        FailTry(index, IoFailure("cannot truncate the temporary file"));
        return;
    }
    t->job = verifier->Track(index, t->partial.Fd(), t->partial.Path(), t->received);
    if (!t->job) {
        --inFlight;
        FailTry(index, IoFailure("cannot duplicate a descriptor"));
        return;
    }

    CURL* e = nullptr;
    if (!idleHandles.empty()) {
        e = idleHandles.back();
        idleHandles.pop_back();
        curl_easy_reset(e);
    } else {
        e = curl_easy_init();
    }
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Core::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Core::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->curlError);
    curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<char*>(t.get()));
    const std::string range = std::to_string(t->resumeFrom) + "-";
    if (t->resumeFrom > 0) curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());

    state[index] = FileState::Transferring;
    begunTries.emplace_back(f.fileName, f.size);  // posted with the others of this round (PostBegun)
    Transfer* raw = t.get();
    active.push_back(std::move(t));
    if (curl_multi_add_handle(multi, raw->easy) != CURLM_OK) {
        raw->failure = Fail(EBundleFailure::Network, "cannot start the transfer");
        FinishTransfer(*raw, CURLE_FAILED_INIT);
    }
}

size_t Downloader::Core::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    t->lastActivity = Clock::now();
    if (line.substr(0, 5) == "HTTP/") t->contentRangeStart = -1;
    if (line.size() > 14) {
        std::string key(line.substr(0, 14));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (key == "content-range:") {
            const auto bytes = line.find("bytes ");
            if (bytes != std::string_view::npos) {
                try {
                    t->contentRangeStart = std::stoll(std::string(line.substr(bytes + 6)));
                } catch (...) {
                    t->contentRangeStart = -1;
                }
            }
        }
    }
    return n;
}

size_t Downloader::Core::OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const DownloadFile& f = t->core->files[t->index];
    t->lastActivity = Clock::now();
    if (!t->bodyStarted) {
        t->bodyStarted = true;
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        if (t->resumeFrom > 0 && code == 206 && t->contentRangeStart == t->resumeFrom) {
            // The rest of a partial file.
        } else if (code == 200) {
            if (t->resumeFrom > 0) {  // the server sent the whole file instead of the rest
                t->resumeFrom = 0;
                t->received = 0;
                t->job->generation.fetch_add(1, std::memory_order_acq_rel);
                if (::ftruncate(t->partial.Fd(), 0) != 0) {
                    t->failure = IoFailure("cannot truncate the temporary file");
                    return 0;
                }
            }
        } else {
            t->failure = StatusFailure(code);
            // A partial file the server will not continue (416, or a range it does not honour) starts over.
            if (t->resumeFrom > 0 && code != 206 && code >= 400 && code < 500) t->discard = true;
            if (t->resumeFrom > 0 && code == 206) t->discard = true;
            return 0;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (f.size >= 0 && length >= 0 && t->received + length != f.size) {
            t->failure = Fail(EBundleFailure::Size, "the server announces " + std::to_string(t->received + length) +
                                                        " bytes, the manifest gives " + std::to_string(f.size));
            t->discard = true;
            return 0;
        }
    }
    const int64_t limit = f.size >= 0 ? f.size : f.maxSize;
    if (limit >= 0 && t->received + static_cast<int64_t>(n) > limit) {
        t->failure = Fail(EBundleFailure::Size, f.size >= 0 ? "the body runs past the " + std::to_string(f.size) +
                                                                  " bytes the manifest gives"
                                                            : "the body runs past the limit of " + std::to_string(limit) +
                                                                  " bytes");
        t->discard = true;
        return 0;
    }
    // Copied for the verifier threads, which write and hash it beside the transfers.
    if (!t->core->verifier->Append(*t->job, data, n)) {
        t->failure = t->core->verifier->FailureOf(*t->job);
        return 0;
    }
    t->received += static_cast<int64_t>(n);
    return n;
}

void Downloader::Core::FinishTransfer(Transfer& t, CURLcode rc) {
    const DownloadFile& f = files[t.index];
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    BundleResult failure = t.failure;
    if (failure.Succeeded()) {
        if (rc != CURLE_OK) {
            failure = TransferFailure(rc, t.curlError);
        } else if (code != 200 && code != 206) {
            failure = StatusFailure(code);
        } else if (code == 206 && !t.bodyStarted) {
            failure = Fail(EBundleFailure::Size, "an empty partial answer");
        } else if (f.size >= 0 && t.received != f.size) {
            failure = Fail(EBundleFailure::Size, "the body ended after " + std::to_string(t.received) + " of " +
                                                     std::to_string(f.size) + " bytes");
        }
    }
    const size_t index = t.index;
    const bool ok = failure.Succeeded();
    const bool keep = !ok && PartialFile::Keeps(f, options.resume, t.partial.IsUniqueName(), t.received, t.discard);
    if (ok)
        verifier->Finish(*t.job);
    else
        verifier->Abandon(*t.job, keep);
    t.partial.Close();
    if (ok) {
        state[index] = FileState::Verifying;
        verifyingBytes += std::max<int64_t>(f.size, 0);  // counted on until it is checked, never dropped
    } else if (!keep) {
        ::unlink(t.partial.Path().c_str());
    }
    curl_multi_remove_handle(multi, t.easy);
    idleHandles.push_back(t.easy);
    auto it = std::find_if(active.begin(), active.end(), [&](const auto& p) { return p.get() == &t; });
    active.erase(it);  // destroys t
    --inFlight;        // the network slot is free; verification goes on beside
    if (!ok) FailTry(index, std::move(failure));
}

void Downloader::Core::FailTry(size_t index, BundleResult failure) {
    PostBegun();  // a try's begin is reported before its failure
    ++failures[index];
    ++failedHere[index];
    const std::string name = files[index].fileName;
    PostMain([name, failure](Core& core) {
        if (core.options.failureCounts) ++(*core.options.failureCounts)[name];
        if (core.onFileError) core.onFileError(name, failure);
    });
    // The limit counts the tries made here, so failures carried over from earlier downloaders only move
    // the address rotation on and never end a download early.
    if (failedHere[index] > options.failedTryAgain) {
        state[index] = FileState::Pending;
        outOfTries = Fail(failure.Kind(), name + ": " + failure.Reason());
        return;
    }
    state[index] = FileState::WaitingRetry;
    retryAt[index] = Clock::now() + options.retryDelay;
    waitingRetry.push_back(index);
}

void Downloader::Core::PostProgress(bool force) {
    const auto now = Clock::now();
    // A failed try drops what it had received; what was reported stays reported, so the count never goes back.
    const int64_t bytes = std::max(CurrentBytes(), lastPostedBytes);
    if (bytes == lastPostedBytes && doneCount == lastPostedCount) return;
    if (!force && now - lastProgressPost < std::chrono::milliseconds(50)) return;
    lastProgressPost = now;
    lastPostedBytes = bytes;
    lastPostedCount = doneCount;
    const int count = doneCount;
    PostMain([count, bytes](Core& core) {
        core.currentCount = count;
        core.currentBytes = bytes;
        if (core.onProgress) core.onProgress(core.totalCount, count, core.totalBytes, bytes);
    });
}

void Downloader::Core::Complete(BundleResult result) {
    PostProgress(true);
    PostMain([result = std::move(result)](Core& core) {
        core.status = result.Succeeded() ? EOperationStatus::Succeeded : EOperationStatus::Failed;
        core.result = result;
        if (core.onCompleted) core.onCompleted();
    });
}

}  // namespace Engine::Bundles
