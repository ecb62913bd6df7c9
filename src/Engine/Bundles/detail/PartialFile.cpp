#include "Engine/Bundles/detail/PartialFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace Engine::Bundles {

namespace {

// Opens `path` for reading and writing, creating it when absent, without following a link; anything
// there that is not a regular file of its own (a link, a folder, a device, a second name of another file)
// is removed and a new file takes its place. -1 with errno set on failure; `size` is the file's size then.
// (O_NONBLOCK keeps the open itself from waiting on a device or a pipe at that name; it changes nothing for
// the regular file that is kept, so it stays set.)
int OpenOwnRegularFile(const std::filesystem::path& path, int64_t* size) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (attempt ? O_EXCL : 0);
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
                *size = st.st_size;
                return fd;
            }
            ::close(fd);
        } else if (errno != ELOOP && errno != EISDIR && errno != ENXIO && errno != EEXIST) {
            return -1;
        }
        std::error_code ec;
        std::filesystem::remove_all(path, ec);  // removes a link itself, never what it points to
    }
    errno = EEXIST;
    return -1;
}

bool Lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace

PartialFile& PartialFile::operator=(PartialFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_Fd = other.m_Fd;
        m_Path = std::move(other.m_Path);
        m_Unique = other.m_Unique;
        m_SizeAtOpen = other.m_SizeAtOpen;
        other.m_Fd = -1;
    }
    return *this;
}

BundleResult PartialFile::Open(const std::filesystem::path& folder, const std::string& fileName,
                               const std::function<bool(const std::filesystem::path&)>& waitForOwn) {
    static std::atomic<uint64_t> counter{0};
    Close();
    m_Unique = false;
    m_Path = folder / (fileName + ".part");
    m_SizeAtOpen = 0;
    m_Fd = OpenOwnRegularFile(m_Path, &m_SizeAtOpen);
    if (m_Fd >= 0 && !Lock(m_Fd)) {
        // An earlier try of this process may still be writing what arrived for it: once it let go, the file
        // holds what it wrote.
        if (waitForOwn && waitForOwn(m_Path) && Lock(m_Fd)) {
            m_SizeAtOpen = std::max<int64_t>(Size(), 0);
            return {};
        }
        ::close(m_Fd);
        m_Unique = true;
        m_Path = folder / (fileName + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".part");
        m_SizeAtOpen = 0;
        m_Fd = ::open(m_Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_Fd >= 0) Lock(m_Fd);
    }
    if (m_Fd < 0) {
        const int error = errno;
        return BundleResult::Failure(EBundleFailure::Io, "cannot create " + m_Path.string() + ": " + std::strerror(error));
    }
    return {};
}

void PartialFile::Close() {
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = -1;
}

int64_t PartialFile::Size() const {
    struct stat st {};
    if (m_Fd < 0 || ::fstat(m_Fd, &st) != 0) return -1;
    return st.st_size;
}

bool PartialFile::Keeps(const DownloadFile& file, bool resume, bool uniqueName, int64_t bytes, bool provenWrong) {
    return resume && !uniqueName && !provenWrong && file.size > 0 && !file.sha256.empty() && bytes > 0;
}

bool PartialFile::Resumes(const DownloadFile& file, bool resume, bool uniqueName, int64_t bytes) {
    return Keeps(file, resume, uniqueName, bytes, false) && bytes < file.size;
}

}  // namespace Engine::Bundles
