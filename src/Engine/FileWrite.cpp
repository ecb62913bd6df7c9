/*
 * Fills an exclusively created temporary file, then sets its mode, syncs, closes and renames it,
 * in that order. Errors end in Fail, and once the temporary file exists each failure path unlinks
 * it first.
 */
#include "Engine/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace Engine {
namespace {

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Opens a new file of our own beside the target: ".<name>.tmp-<pid>-<n>", created exclusively.
int OpenTemp(const std::filesystem::path& target, std::string& tempPath) {
    static std::atomic<unsigned long> counter{0};
    std::filesystem::path folder = target.parent_path();
    std::string name = target.filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string file = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        tempPath = (folder / file).string();
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        // EEXIST means the name is taken, so the next counter value is tried; other errors end the
        // search at once.
        if (errno != EEXIST) Fail(errno, "cannot create " + target.string());
    }
    Fail(EEXIST, "cannot create " + target.string());
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    if (target.filename().empty()) Fail(EISDIR, "cannot write " + target.string() + ": no file name");
    std::string tempPath;
    int fd = OpenTemp(target, tempPath);
    auto abandon = [&](int error, const std::string& what) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        Fail(error, what);
    };
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // A write may be partial: if 4096 of 10000 bytes go out, data advances by 4096 and 5904
        // remain. EINTR means nothing was written, so the same range is retried.
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno, "cannot write " + target.string());
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    struct stat old{};
    // stat fails for a new target, which then keeps the mode open gave it.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
        abandon(errno, "cannot write " + target.string());
    // Syncing precedes the rename so the target name does not point at unwritten content after a
    // crash. EINVAL and EROFS mean the file does not support syncing and are tolerated.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) abandon(errno, "cannot write " + target.string());
    // abandon is not used from here on because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(tempPath.c_str());
        Fail(error, "cannot write " + target.string());
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        // errno is saved before unlink can overwrite it.
        int error = errno;
        ::unlink(tempPath.c_str());
        Fail(error, "cannot write " + target.string());
    }
}

}  // namespace Engine
