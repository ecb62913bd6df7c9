/*
 * Works on whole files through POSIX descriptors: a size-capped read, a replace through a
 * temporary file, and a lock probe. Read and IsLocked report trouble through their return value,
 * whereas WriteAtomic throws.
 */
#include "Engine/Bundles/BundleFileIO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "Engine/Bundles/BundleTypes.h"

namespace Engine::Bundles {

std::optional<std::string> BundleFileIO::Read(const std::filesystem::path& path, uint64_t maxSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // The size comes from the open descriptor, so it belongs to the file being read even if the
    // path is renamed over meanwhile. A file of exactly maxSize passes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxSize) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before the size taken above; the length check after the loop
        // then turns the short read into nothing.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != out.size()) return std::nullopt;
    return out;
}

void BundleFileIO::WriteAtomic(const std::filesystem::path& path, const std::string& bytes,
                               const std::filesystem::path& tempFolder) {
    static std::atomic<uint64_t> counter{0};
    std::error_code ec;
    std::filesystem::create_directories(tempFolder, ec);
    std::filesystem::create_directories(path.parent_path(), ec);
    // Process id and counter keep concurrent writers apart: "a.json" becomes something like
    // "a.json.812-1.tmp". rename cannot cross file systems, so tempFolder must be on the same one
    // as path.
    const auto temp = tempFolder / (path.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                    std::to_string(++counter) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw BundleError("cannot create " + temp.string() + ": " + std::strerror(errno));
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    // Saved before close, which may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw BundleError("cannot write " + path.string() + ": " + (ok ? std::strerror(errno) : reason.c_str()));
    }
}

bool BundleFileIO::IsLocked(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The attempt does not wait. When it succeeds, this call itself holds the lock until the close
    // below.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

}  // namespace Engine::Bundles
