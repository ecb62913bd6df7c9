#pragma once
// Writes downloaded files, checks them while they arrive and moves the good ones into place. Threads: the
// owner (the downloader's network thread) tracks jobs, appends what arrives, finishes and abandons them;
// the verifier threads write the appended bytes to the file (through a close-on-exec duplicate of its
// descriptor) and hash them (SHA-256) from memory, read back and hash what a resumed file already held,
// and, once a job is finished, check its size and SHA-256, sync it when asked, check with lstat that the
// temporary name is still the file written, and rename it to its destination. So the network thread
// only receives and copies, and the files' writes run beside it. At most a bounded amount of appended
// bytes waits to be written: beyond it Append waits for the verifiers. Results go to `OnResult` on a
// verifier thread. Failure: a result of kind Size, Hash or Io (with the errno reason); a file proven
// wrong is removed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

    // One file being written. The owner bumps `generation` when the file starts over from its first byte
    // (it truncates the file itself; nothing was appended since the try began).
    struct Job {
        size_t index = 0;
        std::filesystem::path tempPath;
        std::atomic<uint32_t> generation{0};

    private:
        friend class FileVerifier;
        struct Chunk {
            std::unique_ptr<char[]> data;
            size_t size = 0;
        };
        Chunk open;                 // the owner's chunk being filled; sealed when full or finished
        // Under the verifier's mutex.
        int fd = -1;                // closed once the job is over
        bool busy = false, finished = false, abandoned = false, keep = false;
        std::deque<Chunk> sealed;   // appended, not yet written
        std::atomic<bool> failed{false};
        BundleResult failure;       // why writing or reading back failed
        // Owned by the thread that holds `busy`.
        HashStream hash{HashStream::ECrc::Without};
        int64_t hashed = 0;         // bytes hashed
        int64_t onDisk = 0;         // bytes in the file
        uint32_t seenGeneration = 0;
    };

    FileVerifier(const std::vector<DownloadFile>& files, Options options, OnResult onResult);
    ~FileVerifier();  // Stop()
    FileVerifier(const FileVerifier&) = delete;
    FileVerifier& operator=(const FileVerifier&) = delete;

    void Start(unsigned threads);
    // Stops the threads; files of unfinished jobs stay where they are, with what arrived for them written
    // (a later download resumes or redoes them).
    void Stop();

    // Tracks the file open as `fd` (duplicated here), which holds `existing` bytes already (read back and
    // hashed first). nullptr with errno set when the descriptor cannot be duplicated.
    std::shared_ptr<Job> Track(size_t index, int fd, const std::filesystem::path& tempPath, int64_t existing);
    // The next bytes of the file (owner). False when writing the file failed: `FailureOf` tells why.
    bool Append(Job& job, const char* data, size_t size);
    BundleResult FailureOf(Job& job);
    // The transfer is complete: check it and move it into place.
    void Finish(Job& job);
    // The transfer paused: what the job holds goes to the file now rather than once a chunk is full.
    void Flush(Job& job);
    // The transfer failed: forget the job and let go of the file once what arrived is written
    // (`keepWhatArrived`, for a later resume) or at once.
    void Abandon(Job& job, bool keepWhatArrived);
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
    // Up to kTurn steps of one job: start over after a truncation, read back and hash what a resumed file held,
    // write and hash the next chunk, and once it is finished, its final check. False when the job is over.
    bool Advance(Job& job);
    // What a step takes from the job under m_Mutex: its next chunk (none while a read-back comes first) and its
    // state at that moment; `over` when the abandoned job was let go.
    struct Step {
        Job::Chunk chunk;
        bool finished = false, abandoned = false, failed = false, over = false;
        int fd = -1;
    };
    void StartOver(Job& job, uint32_t generation);  // the hash and the counts, from the file's first byte
    Step TakeStep(Job& job);
    // ReadBack's next piece; a failure is the job's unless the file started over meanwhile.
    void HashWhatTheFileHeld(Job& job, char* buffer, uint32_t generation);
    void WriteAndHash(Job& job, const Job::Chunk& chunk, int fd, bool abandoned);  // an abandoned job's is unhashed
    void RecordFailure(Job& job, BundleResult failure);  // takes m_Mutex
    // The finished job's check and rename (unless writing it failed), its file closed, a wrong file removed, and
    // the result reported.
    void Conclude(Job& job);
    void CloseFile(Job& job);  // under m_Mutex
    void Seal(Job& job);       // owner: the open chunk waits to be written
    void Release(Job::Chunk& chunk);  // the chunk's buffer goes back to the pool
    void DropSealed(Job& job);        // under m_Mutex: what waits to be written is forgotten
    BundleResult ReadBack(Job& job, char* buffer);  // hashes bytes the file held when tracked

    const std::vector<DownloadFile>& m_Files;
    Options m_Options;
    OnResult m_OnResult;
    std::mutex m_Mutex;
    std::condition_variable m_Cv, m_Closed, m_Space;
    std::vector<std::shared_ptr<Job>> m_Jobs;
    std::vector<std::unique_ptr<char[]>> m_Free;  // buffers of written chunks, for the next ones
    size_t m_Sealed = 0;  // chunks waiting to be written, of every job
    bool m_Stop = false;
    std::vector<std::thread> m_Threads;
};

}  // namespace Engine::Bundles
