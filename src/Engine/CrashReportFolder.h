#pragma once
// The crash reports folder as the crash agent reads it at start-up: the files waiting in it, the text of one
// read within its bound, and the removal of one.
//
//   Engine::CrashReportFolder folder(Engine::CrashAgent::ReportFolder());
//   for (const auto& entry : folder.List(Engine::kCrashReportExtension)) {   // oldest first
//       auto read = folder.Read(entry);                                        // never more than the bound
//       if (read.status == Engine::CrashReportFolder::ReadStatus::Ok) ... read.text ...
//       folder.Remove(entry);
//   }
//
// Only regular files of the folder itself are listed, read or removed. The folder is opened without following a
// link (a folder that is a link is no reports folder: nothing in it is listed); entries are looked at without
// following links and opened with O_NOFOLLOW; a read or a removal goes ahead only while the name is still the
// very file that was listed (same device and inode). Nothing outside the folder is ever read or touched.
//
// Threads: any; an instance keeps only the path. Failures are results (an empty list, a status, false), never
// exceptions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/CrashReportFile.h"

namespace Engine {

// A regular file of the folder, as listed.
struct CrashReportEntry {
    std::string name;         // the file name within the folder
    uint64_t size = 0;        // bytes, when listed
    int64_t modifiedNs = 0;   // last modification, nanoseconds since the epoch
    uint64_t device = 0;
    uint64_t inode = 0;
};

class CrashReportFolder {
public:
    explicit CrashReportFolder(std::string path) : m_Path(std::move(path)) {}
    const std::string& Path() const { return m_Path; }

    // True when the path names a folder of its own (not a link to one).
    bool IsUsable() const;

    // The regular files whose names end with `extension`, oldest first (time of modification, then name).
    std::vector<CrashReportEntry> List(std::string_view extension) const;

    enum class ReadStatus {
        Ok,          // `text` is the whole file
        Gone,        // the name is no longer the file that was listed (removed, replaced, a link now)
        TooLarge,    // larger than the bound: nothing, or no more than the bound, was read
        Unreadable,  // the folder or the file could not be opened or read
    };
    struct ReadResult {
        ReadStatus status = ReadStatus::Unreadable;
        std::string text;
    };
    // The text of a listed file, reading at most `maxBytes` (and one byte more to see a file that grew).
    ReadResult Read(const CrashReportEntry& entry, size_t maxBytes = kMaxCrashReportBytes) const;

    // Removes a listed file while its name is still that regular file; true once it is gone.
    bool Remove(const CrashReportEntry& entry) const;

private:
    std::string m_Path;
};

}  // namespace Engine
