#pragma once
// A small file system of a test's own: a tmpfs of `bytes` mounted at `folder` (made when missing). Fill() writes a
// filler file until not one page is left, so that every write there fails with ENOSPC ("No space left on device")
// as on a full disk, until Free(). Mounting needs the right to (root): without it Ok() is false and the test skips.
// The file system is unmounted (detached, whatever is still open on it) at the end of the scope. Main thread.
#include <cstddef>
#include <filesystem>

namespace ZKTest {

class SmallDisk {
public:
    explicit SmallDisk(std::filesystem::path folder, size_t bytes = size_t{8} << 20);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Ok() const { return m_Mounted; }
    const std::filesystem::path& Folder() const { return m_Folder; }
    void Fill();
    void Free();

private:
    std::filesystem::path m_Folder;
    bool m_Mounted = false;
};

}  // namespace ZKTest
