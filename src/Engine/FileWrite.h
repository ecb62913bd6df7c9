#pragma once
// Whole-file writes that never leave a file half-written: the bytes go to a temporary file beside the target
// (same folder, so the same file system), are flushed to the disk, and the temporary file is renamed over the
// target only when all of it is written. A failure (a full disk, a file-size limit, a folder that cannot be
// written) removes the temporary file and throws std::system_error with the system's error code: the target
// keeps its old content, or stays absent. A target that existed keeps its permission bits; a new one gets
// 0666 less the umask, as a plain open would. The target's folder must exist. A symbolic link at the target
// name is replaced by the file, not written through.
//
// Every whole-file write of the system goes through here (Util::WriteFile and WriteTextFile, SaveCSV,
// SimpleRawFileAccess::WriteToPersistentDataPath). Any thread; two writers of one target: the last rename wins.
#include <filesystem>
#include <string_view>

namespace Engine {

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);
inline void WriteFileAtomically(const std::filesystem::path& target, const void* data, size_t size) {
    WriteFileAtomically(target, std::string_view(static_cast<const char*>(data), size));
}

}  // namespace Engine
