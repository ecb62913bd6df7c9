/*
 * Writes arriving files to disk, hashes them on the way and moves those that pass into place, on
 * threads of its own. Append fills 256 KiB chunks and queues them on the file's job; Loop claims a
 * job, and Advance writes and hashes its chunks in order until Finish leads to Conclude, which
 * reports the result. `m_Mutex` guards the job list, queues, flags and spare buffers, while a
 * job's open chunk belongs to the caller and its hash and counters to the verifier that marked it
 * busy. Track must come first for a file; Stop joins the threads before it empties the list.
 */
#include "Engine/Bundles/detail/FileVerifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Engine/Bundles/detail/PartialFile.h"

namespace Engine::Bundles {

namespace {
constexpr size_t kChunk = 256 * 1024;  // appended bytes are written and hashed in pieces of this size
constexpr size_t kMostSealed = 64;     // chunks waiting to be written before Append waits (16 MiB)
// One turn handles at most 16 * 256 KiB = 4 MiB of a file.
constexpr int kTurn = 16;              // chunks or read-backs of one file before a verifier looks at the others

BundleResult IoFailure(const char* what) {
    // Saved first, since building the message may change errno.
    const int error = errno;
    return BundleResult::Failure(EBundleFailure::Io, std::string(what) + ": " + std::strerror(error));
}

// Loops because pwrite may take only part of the data: after 100 of 256 bytes it goes on with 156
// at offset + 100. The explicit offset matters too, as duplicated descriptors share one file
// position.
bool WriteAt(int fd, const char* data, size_t size, int64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}
}  // namespace

FileVerifier::FileVerifier(const std::vector<DownloadFile>& files, Options options, OnResult onResult)
    : m_Files(files), m_Options(options), m_OnResult(std::move(onResult)) {}

FileVerifier::~FileVerifier() { Stop(); }

void FileVerifier::Start(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) m_Threads.emplace_back([this] { Loop(); });
}

// May be called again, as the destructor does: the second time there are no threads or jobs left.
// Jobs still listed after the join get no result callback.
void FileVerifier::Stop() {
    {
        // Under the lock, so that an Append that has just tested the flag cannot miss the wake-up
        // and sleep on.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Cv.notify_all();
    m_Space.notify_all();
    for (auto& t : m_Threads) t.join();
    m_Threads.clear();
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& job : m_Jobs) {
        // The threads are gone, so queued chunks are written here without hashing, to leave a
        // longer partial file. Failed jobs and those abandoned without keeping are skipped.
        if (job->fd >= 0 && !job->failed.load() && (!job->abandoned || job->keep))
            for (const auto& chunk : job->sealed) {
                // Stops at the first error: writing a later chunk would leave a hole in the file.
                if (!WriteAt(job->fd, chunk.data.get(), chunk.size, job->onDisk)) break;
                job->onDisk += static_cast<int64_t>(chunk.size);
            }
        DropSealed(*job);
        CloseFile(*job);
    }
    m_Jobs.clear();
}

// Works on a duplicate of `fd`, so the job can go on writing after the caller closes its own.
// Returns null when the descriptor cannot be duplicated.
std::shared_ptr<FileVerifier::Job> FileVerifier::Track(size_t index, int fd, const std::filesystem::path& tempPath,
                                                       int64_t existing) {
    auto job = std::make_shared<Job>();
    job->index = index;
    job->tempPath = tempPath;
    // Bytes already in the file count as written but not yet as hashed, which is what makes a
    // verifier read them back first.
    job->onDisk = existing;
    job->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // never inherited by a child process (nor the file's lock)
    if (job->fd < 0) return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Jobs.push_back(job);
    }
    // A verifier has something to do for it only when it must read back what the file held; else at its
    // first chunk or its end.
    if (existing > 0) m_Cv.notify_one();
    return job;
}

// Uses `job.open` without the lock, so the calls that feed or end one job must not overlap. A
// false result may stem from earlier bytes, as writing happens later; FailureOf has the reason.
bool FileVerifier::Append(Job& job, const char* data, size_t size) {
    while (size > 0) {
        if (!job.open.data) {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Bounded: the verifiers free a buffer as they write a sealed chunk.
            m_Space.wait(lock, [&] { return m_Sealed < kMostSealed || m_Stop; });
            if (!m_Free.empty()) {
                job.open.data = std::move(m_Free.back());
                m_Free.pop_back();
            }
            lock.unlock();
            // A new buffer is allocated only when no spare one exists, and outside the lock so the
            // verifiers are not held up.
            if (!job.open.data) job.open.data = std::make_unique<char[]>(kChunk);
        }
        // With an empty open chunk, 300 KiB fill and seal one chunk of 256 KiB and leave 44 KiB
        // open for the next call.
        const size_t take = std::min(size, kChunk - job.open.size);
        std::memcpy(job.open.data.get() + job.open.size, data, take);
        job.open.size += take;
        data += take;
        size -= take;
        if (job.open.size == kChunk) Seal(job);
    }
    return !job.failed.load(std::memory_order_acquire);
}

BundleResult FileVerifier::FailureOf(Job& job) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return job.failure;
}

void FileVerifier::Seal(Job& job) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        job.sealed.push_back(std::move(job.open));
        ++m_Sealed;
    }
    // Resets the size as well: a move may leave it at 256 KiB, and Append would then find no room
    // in its next buffer and loop forever.
    job.open = Job::Chunk{};
    m_Cv.notify_one();
}

// Takes `m_Mutex` itself, so it must not be called with the lock held.
void FileVerifier::Release(Job::Chunk& chunk) {
    if (!chunk.data) return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Free.push_back(std::move(chunk.data));
    chunk.size = 0;
}

void FileVerifier::Finish(Job& job) {
    {
        // The last chunk and the end together: one verifier takes both.
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (job.open.size > 0) {
            job.sealed.push_back(std::move(job.open));
            ++m_Sealed;
        } else if (job.open.data) {
            m_Free.push_back(std::move(job.open.data));
        }
        // A file without any bytes gets just this flag and reaches Conclude with nothing to write.
        job.finished = true;
    }
    job.open = Job::Chunk{};
    m_Cv.notify_one();
}

// Chunks are written by their own size, so a part-filled one can go to the file early.
void FileVerifier::Flush(Job& job) {
    if (job.open.size > 0) Seal(job);
}

// The caller holds `m_Mutex`. `m_Sealed` counts the chunks of all jobs together, so this job's
// share is taken off before its queue is cleared.
void FileVerifier::DropSealed(Job& job) {
    m_Sealed -= job.sealed.size();
    for (auto& chunk : job.sealed) m_Free.push_back(std::move(chunk.data));
    job.sealed.clear();
}

// Flush and Release lock `m_Mutex` themselves and therefore run before the block below. When the
// data is kept, a verifier still writes the queued chunks, then closes the file; no result is
// reported.
void FileVerifier::Abandon(Job& job, bool keepWhatArrived) {
    if (keepWhatArrived) Flush(job);
    Release(job.open);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        job.abandoned = true;
        job.keep = keepWhatArrived;
        // Either way the file stays a prefix of what arrived.
        if (!keepWhatArrived) DropSealed(job);
        // The duplicate shares the file's lock: closed now unless a verifier is writing through it or
        // has yet to.
        if (!job.busy && job.sealed.empty()) CloseFile(job);
    }
    m_Space.notify_all();
    m_Cv.notify_one();
}

// False means no abandoned job held the path. True means one did and a wait took place, even if it
// ended at the five-second limit.
bool FileVerifier::WaitForAbandoned(const std::filesystem::path& path) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    const auto holds = [&] {
        return std::any_of(m_Jobs.begin(), m_Jobs.end(),
                           [&](const auto& j) { return j->fd >= 0 && j->abandoned && j->tempPath == path; });
    };
    if (!holds()) return false;
    m_Cv.notify_all();
    m_Closed.wait_for(lock, std::chrono::seconds(5), [&] { return !holds(); });
    return true;
}

// The caller holds `m_Mutex`. Closing twice is harmless, because -1 marks a closed job.
void FileVerifier::CloseFile(Job& job) {
    if (job.fd < 0) return;
    ::close(job.fd);
    job.fd = -1;
    m_Closed.notify_all();
}

void FileVerifier::Loop() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Stop) {
        std::shared_ptr<Job> job;
        for (const auto& j : m_Jobs) {
            if (j->busy) continue;
            const bool unread = j->hashed < j->onDisk && !j->failed.load(std::memory_order_acquire);
            if (j->finished || j->abandoned || !j->sealed.empty() || unread ||
                j->generation.load(std::memory_order_acquire) != j->seenGeneration) {
                job = j;
                break;
            }
        }
        if (!job) {
            // No condition is tested here: after a wake-up or 5 ms the list is simply searched
            // again.
            m_Cv.wait_for(lock, std::chrono::milliseconds(5));
            continue;
        }
        // Keeps other verifiers off the job, so its chunks are written in order and Advance can
        // change the hash and counters without the lock. Setting and clearing it under the lock
        // passes them on to the next thread.
        job->busy = true;
        lock.unlock();
        const bool keep = Advance(*job);
        lock.lock();
        job->busy = false;
        // Searched for again, since the list may have changed while the lock was released.
        m_Jobs.erase(std::find(m_Jobs.begin(), m_Jobs.end(), job));
        if (keep) m_Jobs.push_back(job);  // the others' turn first
    }
}

// Returns true while the job must stay in the list, false once it is concluded or given up.
bool FileVerifier::Advance(Job& job) {
    thread_local std::vector<char> buffer(kChunk);  // one per verifier thread, for all its files
    // A verifier goes from file to file, so none waits long.
    for (int turn = 0; turn < kTurn; ++turn) {
        const uint32_t generation = job.generation.load(std::memory_order_acquire);
        if (generation != job.seenGeneration) StartOver(job, generation);  // the owner truncated the file
        Step step = TakeStep(job);
        if (step.over) return false;
        // The hash needs the bytes in file order, so what the file held goes in before the first
        // new chunk; TakeStep hands out no chunk until then.
        if (!step.chunk.data && job.hashed < job.onDisk && !step.failed && !step.abandoned) {
            HashWhatTheFileHeld(job, buffer.data(), generation);
            continue;
        }
        if (!step.chunk.data) {
            // Both facts come from one locked look in TakeStep, so finished with no chunk means
            // that everything has been taken.
            if (!step.finished) return true;  // more to come
            Conclude(job);
            return false;
        }
        m_Space.notify_one();
        if (job.generation.load(std::memory_order_acquire) != generation)
            StartOver(job, job.generation.load(std::memory_order_acquire));  // appended after the file started over
        // Chunks of a failed job are still taken and released, so they do not use up Append's
        // limit and Finish can still lead to Conclude.
        if (!step.failed) WriteAndHash(job, step.chunk, step.fd, step.abandoned);
        Release(step.chunk);
    }
    return true;
}

void FileVerifier::StartOver(Job& job, uint32_t generation) {
    // What the job had written and hashed is gone: the file is written from its first byte again.
    job.seenGeneration = generation;
    job.hash.Reset();
    job.hashed = 0;
    job.onDisk = 0;
}

FileVerifier::Step FileVerifier::TakeStep(Job& job) {
    Step step;
    std::lock_guard<std::mutex> lock(m_Mutex);
    step.abandoned = job.abandoned;
    step.finished = job.finished;
    step.failed = job.failed.load(std::memory_order_relaxed);
    step.fd = job.fd;
    // An abandoned job ends once its queue is empty, so chunks to be kept are written first; after
    // a failure the rest is dropped.
    if (step.abandoned && (job.sealed.empty() || step.failed)) {
        DropSealed(job);
        CloseFile(job);
        step.over = true;
        return step;
    }
    const bool unread = job.hashed < job.onDisk && !step.failed && !step.abandoned;
    if (!unread && !job.sealed.empty()) {
        step.chunk = std::move(job.sealed.front());
        job.sealed.pop_front();
        --m_Sealed;
    }
    return step;
}

void FileVerifier::HashWhatTheFileHeld(Job& job, char* buffer, uint32_t generation) {
    BundleResult read = ReadBack(job, buffer);
    if (read.Succeeded()) return;
    // The error then only reflects the truncation, and the next pass in Advance starts the file
    // over.
    if (job.generation.load(std::memory_order_acquire) != generation) return;  // truncated meanwhile
    RecordFailure(job, std::move(read));
}

void FileVerifier::WriteAndHash(Job& job, const Job::Chunk& chunk, int fd, bool abandoned) {
    if (!WriteAt(fd, chunk.data.get(), chunk.size, job.onDisk)) {
        RecordFailure(job, IoFailure("cannot write the temporary file"));
        return;
    }
    // Nobody checks an abandoned file, so hashing is skipped, yet `hashed` still follows `onDisk`
    // below so that nothing seems left to read back.
    if (!abandoned) job.hash.Update(chunk.data.get(), chunk.size);
    job.onDisk += static_cast<int64_t>(chunk.size);
    job.hashed = job.onDisk;
}

void FileVerifier::RecordFailure(Job& job, BundleResult failure) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    job.failure = std::move(failure);
    // Set after the reason is stored, so whoever sees the flag finds the reason in place.
    job.failed.store(true, std::memory_order_release);
}

void FileVerifier::Conclude(Job& job) {
    const DownloadFile& f = m_Files[job.index];
    bool provenWrong = false;
    BundleResult result;
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        result = job.failure;
        fd = job.fd;
    }
    // A write or read error recorded earlier skips the checks and is itself the result.
    if (result.Succeeded())
        result = CheckAndMove(f, job.hash, fd, job.tempPath, m_Options.syncBeforeRename, &provenWrong);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Closed before the result goes out, because the duplicate holds the file's lock and
        // another try may need the same file.
        CloseFile(job);
    }
    if (result.Failed() && !PartialFile::Keeps(f, m_Options.resume, false, job.onDisk, provenWrong))
        ::unlink(job.tempPath.c_str());
    // Runs on a verifier thread, with `m_Mutex` released.
    m_OnResult(job.index, result);
}

BundleResult FileVerifier::ReadBack(Job& job, char* buffer) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        fd = job.fd;
    }
    // One piece per call: 600 KiB on disk are read as 256, 256 and 88 KiB.
    const size_t want = static_cast<size_t>(std::min<int64_t>(job.onDisk - job.hashed, kChunk));
    ssize_t n = -1;
    do {
        n = ::pread(fd, buffer, want, job.hashed);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return IoFailure("cannot read the temporary file back");
    if (n == 0) return BundleResult::Failure(EBundleFailure::Size, "cannot read the temporary file back: it is shorter");
    // A short read is fine, since `hashed` moves only by what came and the next call continues
    // there.
    job.hash.Update(buffer, static_cast<size_t>(n));
    job.hashed += n;
    return {};
}

BundleResult FileVerifier::CheckAndMove(const DownloadFile& f, const HashStream& hash, int fd,
                                        const std::filesystem::path& tempPath, bool syncBeforeRename, bool* provenWrong) {
    const auto fail = [](EBundleFailure kind, std::string reason) { return BundleResult::Failure(kind, std::move(reason)); };
    *provenWrong = false;
    // A negative size means unknown and skips this check. With 1000 expected and 900 hashed, the
    // file counts as proven wrong.
    if (f.size >= 0 && hash.Size() != static_cast<uint64_t>(f.size)) {
        *provenWrong = true;
        return fail(EBundleFailure::Size,
                    "the temporary file has " + std::to_string(hash.Size()) + " bytes, not " + std::to_string(f.size));
    }
    // Compared as text, so the expected digest must have the same letter case as Sha256Hex gives.
    if (!f.sha256.empty() && hash.Sha256Hex() != f.sha256) {
        *provenWrong = true;
        return fail(EBundleFailure::Hash, "SHA-256 mismatch: the file is not the one the manifest gives");
    }
    // Synced before the rename, or a crash could leave the final name on incomplete data.
    if (syncBeforeRename && ::fsync(fd) != 0) return IoFailure("cannot write the file");
    struct stat held {}, named {};
    // The name must still lead to the file behind `fd`, by inode and device. lstat does not follow
    // a link, so a link fails as not being a regular file.
    if (::fstat(fd, &held) != 0 || ::lstat(tempPath.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
        // Something else took the temporary name meanwhile (a link, another file): never move it into place.
        *provenWrong = true;
        return fail(EBundleFailure::Io, "the temporary file " + tempPath.string() + " was replaced while it arrived");
    }
    // Replaces an existing destination in one step, but works only within one file system.
    if (::rename(tempPath.c_str(), f.destination.c_str()) != 0) return IoFailure("cannot move the file into place");
    return {};
}

}  // namespace Engine::Bundles
