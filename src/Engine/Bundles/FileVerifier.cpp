/*
 * Reads temporary files back while they are still being written, hashes them and renames those
 * that match to their destinations. Jobs sit in one list under m_Mutex: a thread in Loop claims
 * one through `busy`, runs Advance without the lock, and drops the job once Advance returns false.
 * The writing side reports progress through the atomics `written` and `generation`, and the end
 * through Finish or Abandon. m_Cv wakes verifier threads; m_Closed wakes a caller waiting for a
 * descriptor to be closed.
 */
#include "Engine/Bundles/FileVerifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Engine/Bundles/PartialFile.h"

namespace Engine::Bundles {

namespace {
constexpr int64_t kChunk = 1 << 20;  // a verifier wakes for a job once this much is waiting to be hashed
}  // namespace

// m_Files is a reference and jobs name files by index, so the vector must outlive the verifier and
// keep its order.
FileVerifier::FileVerifier(const std::vector<DownloadFile>& files, Options options, OnResult onResult)
    : m_Files(files), m_Options(options), m_OnResult(std::move(onResult)) {}

FileVerifier::~FileVerifier() { Stop(); }

void FileVerifier::Start(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) m_Threads.emplace_back([this] { Loop(); });
}

// A thread inside Advance finishes that pass first, result included. Not to be called from
// OnResult, which runs on a verifier thread and cannot join itself.
void FileVerifier::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Cv.notify_all();
    // Joined without the lock, because Advance and Loop need m_Mutex to get to their end.
    for (auto& t : m_Threads) t.join();
    m_Threads.clear();
    std::lock_guard<std::mutex> lock(m_Mutex);
    // No thread is left, so no job is in use; jobs still listed get no OnResult.
    for (auto& job : m_Jobs) CloseFile(*job);
    m_Jobs.clear();
}

std::shared_ptr<FileVerifier::Job> FileVerifier::Track(size_t index, int fd, const std::filesystem::path& tempPath,
                                                       int64_t written) {
    auto job = std::make_shared<Job>();
    job->index = index;
    job->tempPath = tempPath;
    // Hashing starts at byte 0 even for a resumed file, so the bytes already there are read back
    // too.
    job->written.store(written, std::memory_order_release);
    job->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // never inherited by a child process (nor the file's lock)
    if (job->fd < 0) return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Jobs.push_back(job);
    }
    m_Cv.notify_one();
    return job;
}

// Call it after the last store to `written`: Advance reads the flag first and the count
// afterwards, so a set flag means the count is final.
void FileVerifier::Finish(Job& job) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        job.finished = true;
    }
    m_Cv.notify_all();
}

// The job stays listed until a verifier picks it up and Advance ends it; if one is busy with it
// now, the next Advance closes the descriptor.
void FileVerifier::Abandon(Job& job) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        job.abandoned = true;
        // The duplicate shares the file's lock: closed now unless a verifier is reading through it.
        if (!job.busy) CloseFile(job);
    }
    m_Cv.notify_all();
}

bool FileVerifier::WaitForAbandoned(const std::filesystem::path& path) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    const auto holds = [&] {
        return std::any_of(m_Jobs.begin(), m_Jobs.end(),
                           [&](const auto& j) { return j->fd >= 0 && j->abandoned && j->tempPath == path; });
    };
    if (!holds()) return false;
    m_Cv.notify_all();
    // Gives up after 5 seconds; the result is true then as well, so it tells that a job held the
    // path, not that it has let go.
    m_Closed.wait_for(lock, std::chrono::seconds(5), [&] { return !holds(); });
    return true;
}

void FileVerifier::CloseFile(Job& job) {
    if (job.fd < 0) return;
    ::close(job.fd);
    // -1 marks the descriptor as closed, which makes a second call harmless and lets `holds` in
    // WaitForAbandoned turn false.
    job.fd = -1;
    m_Closed.notify_all();
}

void FileVerifier::Loop() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Stop) {
        std::shared_ptr<Job> job;
        for (const auto& j : m_Jobs) {
            if (j->busy) continue;
            // With 3,000,000 bytes written and 2,097,152 hashed the backlog is 902,848, under
            // kChunk, so the job waits for more data or its end. After a restart the backlog can
            // be negative; the generation test catches that case.
            const int64_t backlog = j->written.load(std::memory_order_acquire) - j->hashed;
            if (j->finished || j->abandoned || backlog >= kChunk ||
                j->generation.load(std::memory_order_acquire) != j->seenGeneration) {
                job = j;
                break;
            }
        }
        if (!job) {
            // Nothing here signals when `written` or `generation` changes, so the short timeout is
            // what finds new data.
            m_Cv.wait_for(lock, std::chrono::milliseconds(5));
            continue;
        }
        // While this is set other threads skip the job, so its hash and position have one user,
        // and Abandon leaves the descriptor open.
        job->busy = true;
        lock.unlock();
        const bool keep = Advance(*job);
        lock.lock();
        job->busy = false;
        // Looked up again because the list may have changed while the lock was released.
        if (!keep) m_Jobs.erase(std::find(m_Jobs.begin(), m_Jobs.end(), job));
    }
}

bool FileVerifier::Advance(Job& job) {
    bool finished = false;
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (job.abandoned) {
            CloseFile(job);
            return false;
        }
        finished = job.finished;
        fd = job.fd;
    }
    BundleResult result;
    thread_local std::vector<char> buffer(kChunk);  // one per verifier thread, for all its files
    for (;;) {
        const uint32_t generation = job.generation.load(std::memory_order_acquire);
        // The file started over: what was hashed belongs to the old content.
        if (generation != job.seenGeneration) {
            job.seenGeneration = generation;
            job.hash.Reset();
            job.hashed = 0;
        }
        const int64_t written = job.written.load(std::memory_order_acquire);
        if (job.hashed >= written) break;
        const size_t want = static_cast<size_t>(std::min<int64_t>(written - job.hashed, kChunk));
        // The duplicate shares its file position with the writer's descriptor; pread takes its own
        // offset and leaves that position alone.
        const ssize_t n = ::pread(fd, buffer.data(), want, job.hashed);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result = BundleResult::Failure(n < 0 ? EBundleFailure::Io : EBundleFailure::Size,
                                           std::string("cannot read the temporary file back: ") +
                                               (n < 0 ? std::strerror(errno) : "it is shorter"));
            break;
        }
        // The bytes just read may be from before or after the restart, so they are dropped and the
        // hash is reset on the next round.
        if (job.generation.load(std::memory_order_acquire) != generation) continue;  // started over meanwhile
        job.hash.Update(buffer.data(), static_cast<size_t>(n));
        job.hashed += n;
        // An unfinished job gives the thread back here, even if more has arrived, so that other
        // jobs get their turn.
        if (!finished && job.hashed >= written) break;
    }
    if (!finished && result.Succeeded()) return true;  // more to come

    const DownloadFile& f = m_Files[job.index];
    bool provenWrong = false;
    if (result.Succeeded()) result = CheckAndMove(f, job.hash, fd, job.tempPath, m_Options.syncBeforeRename, &provenWrong);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Closed before OnResult, so this duplicate no longer holds the file's lock when the
        // result is acted on.
        CloseFile(job);
    }
    if (result.Failed() && !PartialFile::Keeps(f, m_Options.resume, false, job.hashed, provenWrong))
        ::unlink(job.tempPath.c_str());
    m_OnResult(job.index, result);
    return false;
}

// A negative size or an empty SHA-256 in `f` skips that check. The name is compared last, right
// before the rename that relies on it.
BundleResult FileVerifier::CheckAndMove(const DownloadFile& f, const HashStream& hash, int fd,
                                        const std::filesystem::path& tempPath, bool syncBeforeRename, bool* provenWrong) {
    const auto fail = [](EBundleFailure kind, std::string reason) { return BundleResult::Failure(kind, std::move(reason)); };
    const auto ioFail = [&](const char* what) {
        // Saved first, since building the message could change errno.
        const int error = errno;
        return fail(EBundleFailure::Io, std::string(what) + ": " + std::strerror(error));
    };
    *provenWrong = false;
    if (f.size >= 0 && hash.Size() != static_cast<uint64_t>(f.size)) {
        *provenWrong = true;
        return fail(EBundleFailure::Size,
                    "the temporary file has " + std::to_string(hash.Size()) + " bytes, not " + std::to_string(f.size));
    }
    if (!f.sha256.empty() && hash.Sha256Hex() != f.sha256) {
        *provenWrong = true;
        return fail(EBundleFailure::Hash, "SHA-256 mismatch: the file is not the one the manifest gives");
    }
    // Synced before the rename, so the final name does not appear ahead of the data.
    if (syncBeforeRename && ::fsync(fd) != 0) return ioFail("cannot write the file");
    struct stat held {}, named {};
    // lstat does not follow a link, and inode plus device together identify the file behind `fd`.
    if (::fstat(fd, &held) != 0 || ::lstat(tempPath.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
        // Something else took the temporary name meanwhile (a link, another file): never move it into place.
        *provenWrong = true;
        return fail(EBundleFailure::Io, "the temporary file " + tempPath.string() + " was replaced while it arrived");
    }
    if (::rename(tempPath.c_str(), f.destination.c_str()) != 0) return ioFail("cannot move the file into place");
    return {};
}

}  // namespace Engine::Bundles
