/*
 * Works on one folder through descriptors: every call opens the folder afresh and resolves entry
 * names relative to that descriptor, so swapping the path during a call cannot redirect it. List
 * records the device and inode of each file it finds, and Read and Remove compare these with what
 * the name holds now before they go on. Between calls only the path is kept, so an entry may be
 * stale by the time it is used.
 */
#include "Engine/CrashReportFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace Engine {

namespace {

// Closes its descriptor on every return path. Copying is deleted because two owners would close
// the same number twice; OpenFolder can still return one by value, since the result is built in
// place.
class Fd {
public:
    explicit Fd(int fd) : m_Fd(fd) {}
    ~Fd() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_Fd; }
    explicit operator bool() const { return m_Fd >= 0; }

private:
    int m_Fd;
};

// The folder itself, never through a link in its last component.
Fd OpenFolder(const std::string& path) {
    return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool SameFile(const struct stat& st, const CrashReportEntry& entry) {
    return S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_dev) == entry.device &&
           static_cast<uint64_t>(st.st_ino) == entry.inode;
}

bool EndsWith(std::string_view name, std::string_view suffix) {
    // The strict comparison means a name that consists of the extension alone, such as ".crash",
    // does not match.
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

}  // namespace

bool CrashReportFolder::IsUsable() const {
    return static_cast<bool>(OpenFolder(m_Path));
}

std::vector<CrashReportEntry> CrashReportFolder::List(std::string_view extension) const {
    std::vector<CrashReportEntry> out;
    Fd folder = OpenFolder(m_Path);
    if (!folder) return out;
    // The listing has its own descriptor (closedir closes it); the folder's stays for the lookups.
    DIR* dir = ::fdopendir(::dup(folder.Get()));
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (!EndsWith(name, extension)) continue;
        struct stat st {};
        // A file that vanished since readdir is skipped; a link reports its own type here, so it
        // fails the regular-file test.
        if (::fstatat(folder.Get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        CrashReportEntry entry;
        entry.name = std::string(name);
        entry.size = static_cast<uint64_t>(st.st_size);
        entry.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        entry.device = static_cast<uint64_t>(st.st_dev);
        entry.inode = static_cast<uint64_t>(st.st_ino);
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    // Names are unique within a folder, so breaking ties by name makes the order fully determined.
    std::sort(out.begin(), out.end(), [](const CrashReportEntry& a, const CrashReportEntry& b) {
        return std::tie(a.modifiedNs, a.name) < std::tie(b.modifiedNs, b.name);
    });
    return out;
}

CrashReportFolder::ReadResult CrashReportFolder::Read(const CrashReportEntry& entry, size_t maxBytes) const {
    ReadResult result;
    Fd folder = OpenFolder(m_Path);
    if (!folder) return result;
    // O_NONBLOCK: should the name have become a pipe since it was listed, the open does not wait for a writer.
    Fd file(::openat(folder.Get(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        // With O_NOFOLLOW, ELOOP means the name is now a link. Other errors, such as denied
        // permission, leave the file in place and count as Unreadable.
        result.status = errno == ENOENT || errno == ELOOP ? ReadStatus::Gone : ReadStatus::Unreadable;
        return result;
    }
    struct stat st {};
    // The status starts as Unreadable, so a bare return reports failure.
    if (::fstat(file.Get(), &st) != 0) return result;
    if (!SameFile(st, entry)) {
        result.status = ReadStatus::Gone;
        return result;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    // Up to the bound and one byte more: a file that grew past the bound since fstat is seen, not read whole.
    std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t got = 0;
    while (true) {
        if (got == text.size()) {
            // With maxBytes 10 and a size of 8, the buffer starts at 9 and grows to min(11, 18) =
            // 11. Ten bytes then end in Ok, while an eleventh fills the buffer and gives TooLarge.
            if (text.size() > maxBytes) {
                result.status = ReadStatus::TooLarge;
                return result;
            }
            text.resize(std::min(maxBytes + 1, text.size() * 2));
        }
        ssize_t n = ::read(file.Get(), text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return result;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // Drops the unused tail, which also covers a file that shrank after fstat.
    text.resize(got);
    result.status = ReadStatus::Ok;
    result.text = std::move(text);
    return result;
}

bool CrashReportFolder::Remove(const CrashReportEntry& entry) const {
    Fd folder = OpenFolder(m_Path);
    if (!folder) return false;
    struct stat st {};
    // A name already missing counts as removed.
    if (::fstatat(folder.Get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!SameFile(st, entry)) return false;
    // unlinkat removes the name itself; it never follows a link.
    return ::unlinkat(folder.Get(), entry.name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace Engine
