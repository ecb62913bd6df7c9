#pragma once
// The temporary file one try of a download writes: "<folder>/<file>.part", opened without following a
// link (anything at that name that is not a regular file of its own is removed, never written through),
// locked with flock so that two downloaders never write one file (the second falls back to a unique
// name), and the one rule that says whether a partial file stays for a later resume. Owned by the thread
// that opened it (the downloader's network thread); the descriptor closes with the object.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/Downloader.h"

namespace Engine::Bundles {

class PartialFile {
public:
    PartialFile() = default;
    ~PartialFile() { Close(); }
    PartialFile(PartialFile&& other) noexcept { *this = std::move(other); }
    PartialFile& operator=(PartialFile&& other) noexcept;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Opens (creating it) and locks the partial file of `fileName` in `folder`. When another holds the
    // lock, `waitForOwn` may wait for an earlier try of this process to let go (true: try the lock again);
    // else a unique name "<file>.<pid>-<n>.part" is used. Failure: kind Io with the errno reason.
    BundleResult Open(const std::filesystem::path& folder, const std::string& fileName,
                      const std::function<bool(const std::filesystem::path&)>& waitForOwn);
    void Close();

    int Fd() const { return m_Fd; }
    const std::filesystem::path& Path() const { return m_Path; }
    bool IsUniqueName() const { return m_Unique; }
    int64_t Size() const;  // bytes in the file now (-1 when it cannot be told)
    int64_t SizeAtOpen() const { return m_SizeAtOpen; }  // bytes it held when Open made or found it

    // The rule for a partial file of `file`: it stays for a later resume when resuming is on, it has the
    // usual name, the file's size and SHA-256 are known, it holds some bytes and nothing proved it wrong.
    static bool Keeps(const DownloadFile& file, bool resume, bool uniqueName, int64_t bytes, bool provenWrong);
    // A partial file of `bytes` that a try continues with a Range request (shorter than the whole file).
    static bool Resumes(const DownloadFile& file, bool resume, bool uniqueName, int64_t bytes);

private:
    int m_Fd = -1;
    std::filesystem::path m_Path;
    bool m_Unique = false;
    int64_t m_SizeAtOpen = 0;
};

}  // namespace Engine::Bundles
