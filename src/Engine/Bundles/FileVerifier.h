#pragma once
// Checks downloaded files while they arrive and moves the good ones into place. Threads: the owner
// (the downloader's network thread) tracks, finishes and abandons jobs; the verifier threads read back
// what has been written (through a close-on-exec duplicate of the file's descriptor), hash it (SHA-256),
// and, once a job is finished, check its size and SHA-256, sync it when asked, check with lstat that the
// temporary name is still the file written, and rename it to its destination. Results go to `OnResult` on
// a verifier thread. Failure: a result of kind Size, Hash or Io (with the errno reason); a file proven
// wrong is removed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/HashStream.h"

namespace Engine::Bundles {

class FileVerifier {
public:
    struct Options {
        bool syncBeforeRename = false;
        bool resume = true;  // a file that fails for another reason than its content stays for a resume
    };
    // `index` names the file in `files`; success means it was moved into place.
    using OnResult = std::function<void(size_t index, const BundleResult& result)>;

    // One file being written. The owner stores `written` after each write and bumps `generation` when the
    // file starts over from its first byte.
    struct Job {
        size_t index = 0;
        std::filesystem::path tempPath;
        std::atomic<int64_t> written{0};
        std::atomic<uint32_t> generation{0};

    private:
        friend class FileVerifier;
        int fd = -1;  // under the verifier's mutex; closed once the job is over
        bool busy = false, finished = false, abandoned = false;
        HashStream hash{HashStream::ECrc::Without};  // owned by the thread that holds `busy`
        int64_t hashed = 0;
        uint32_t seenGeneration = 0;
    };

    FileVerifier(const std::vector<DownloadFile>& files, Options options, OnResult onResult);
    ~FileVerifier();  // Stop()
    FileVerifier(const FileVerifier&) = delete;
    FileVerifier& operator=(const FileVerifier&) = delete;

    void Start(unsigned threads);
    // Stops the threads; files of unfinished jobs stay where they are (a later download redoes them).
    void Stop();

    // Tracks the file open as `fd` (duplicated here), which holds `written` bytes already. nullptr with
    // errno set when the descriptor cannot be duplicated.
    std::shared_ptr<Job> Track(size_t index, int fd, const std::filesystem::path& tempPath, int64_t written);
    // The transfer is complete: check it and move it into place.
    void Finish(Job& job);
    // The transfer failed: forget the job and let go of the file as soon as no verifier reads it.
    void Abandon(Job& job);
    // When an abandoned job still holds `path` open (and so its lock), waits until it lets go; false when
    // no job holds it.
    bool WaitForAbandoned(const std::filesystem::path& path);

    // The final check of a file whose bytes `hash` has seen: size and SHA-256 against `file`, an fsync when
    // asked, `tempPath` still naming the file open as `fd`, then the rename. `provenWrong` tells that the
    // content itself is wrong (or the name no longer holds it).
    static BundleResult CheckAndMove(const DownloadFile& file, const HashStream& hash, int fd,
                                    const std::filesystem::path& tempPath, bool syncBeforeRename, bool* provenWrong);

private:
    void Loop();
    bool Advance(Job& job);  // false when the job is over
    void CloseFile(Job& job);  // under m_Mutex

    const std::vector<DownloadFile>& m_Files;
    Options m_Options;
    OnResult m_OnResult;
    std::mutex m_Mutex;
    std::condition_variable m_Cv, m_Closed;
    std::vector<std::shared_ptr<Job>> m_Jobs;
    bool m_Stop = false;
    std::vector<std::thread> m_Threads;
};

}  // namespace Engine::Bundles
