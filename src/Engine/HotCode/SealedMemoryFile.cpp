/*
 * Copies an image into a memfd, seals it and reads it back for a second check. Create fills the
 * file before sealing it, because no write is possible afterwards; Path and ReadBack then both
 * refer to that one descriptor, so the bytes checked and the bytes opened are the same.
 */
#include "Engine/HotCode/SealedMemoryFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Engine::HotCode {
namespace {

HotCodeError SysError(const std::string& what) {
    return HotCodeError(EHotCodeError::MemoryFile, what + ": " + std::strerror(errno));
}

}  // namespace

int SealedMemoryFile::RequiredSeals() { return F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL; }

std::variant<SealedMemoryFile, HotCodeError> SealedMemoryFile::Create(const std::string& name, std::string_view bytes) {
    // Without MFD_ALLOW_SEALING the kernel refuses every later attempt to add seals.
    const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return SysError("memfd_create " + name);
    // From here on the descriptor is kept whatever happens (see the header).
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return SysError("writing the memory file of " + name);
        }
        done += static_cast<size_t>(n);
    }
    if (::fcntl(fd, F_ADD_SEALS, RequiredSeals()) != 0) return SysError("sealing the memory file of " + name);
    SealedMemoryFile file(fd);
    if ((file.Seals() & RequiredSeals()) != RequiredSeals())
        return HotCodeError(EHotCodeError::MemoryFile, "the memory file of " + name + " is not sealed");
    return file;
}

std::string SealedMemoryFile::Path() const { return "/proc/self/fd/" + std::to_string(m_Fd); }

std::optional<std::string> SealedMemoryFile::ReadBack() const {
    struct stat st {};
    if (::fstat(m_Fd, &st) != 0 || st.st_size < 0) return std::nullopt;
    std::string out(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < out.size()) {
        // pread takes its own offset: the descriptor's position stands at the end after Create's
        // writes, and plain read would return nothing.
        const ssize_t n = ::pread(m_Fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before the size fstat gave; a short copy is reported as a
        // failure and not returned.
        if (n <= 0) return std::nullopt;
        done += static_cast<size_t>(n);
    }
    return out;
}

int SealedMemoryFile::Seals() const { return ::fcntl(m_Fd, F_GET_SEALS); }

}  // namespace Engine::HotCode
