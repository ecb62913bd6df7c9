/*
 * Mounts a size-limited tmpfs on construction and records the outcome in m_Mounted, which decides
 * whether Fill() writes and the destructor unmounts; Fill() and Free() share just the filler's
 * path.
 */
#include "support/SmallDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace ZKTest {

namespace {
std::filesystem::path Filler(const std::filesystem::path& folder) { return folder / ".filler"; }
}  // namespace

SmallDisk::SmallDisk(std::filesystem::path folder, size_t bytes) : m_Folder(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(m_Folder, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    // A folder error short-circuits the mount.
    m_Mounted = !ec && ::mount("tmpfs", m_Folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    if (m_Mounted) ::umount2(m_Folder.c_str(), MNT_DETACH);
}

void SmallDisk::Fill() {
    if (!m_Mounted) return;  // never fill a real disk
    // O_APPEND lets a repeated Fill() extend the existing filler rather than overwrite its start.
    int fd = ::open(Filler(m_Folder).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // Write sizes go 65536, 32768, down to 1; halving 1 gives 0, which ends the loop.
    const std::vector<char> block(64 * 1024, 'x');
    // Smaller and smaller writes take the last pages: tmpfs hands out whole pages.
    for (size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) > 0) {
        }
    ::close(fd);
}

void SmallDisk::Free() {
    std::error_code ec;
    // With `ec`, an absent filler does not throw.
    std::filesystem::remove(Filler(m_Folder), ec);
}

}  // namespace ZKTest
