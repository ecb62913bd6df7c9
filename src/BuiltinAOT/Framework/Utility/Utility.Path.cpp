/*
 * Normalises path separators, builds file URLs and prunes empty directory trees. Only
 * RemoveEmptyDirectory touches the disk, working bottom-up by recursion.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Path.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ZK::FW::Utility {

std::string Path::GetRegularPath(std::string_view path) {
    std::string regular(path);
    std::replace(regular.begin(), regular.end(), '\\', '/');
    return regular;
}

std::string Path::GetRemotePath(std::string_view path) {
    std::string regular = GetRegularPath(path);
    if (regular.find("://") != std::string::npos) return regular;
    std::string remote = "file:///" + regular;
    if (remote.rfind("file:////", 0) == 0) remote.erase(8, 1);
    return remote;
}

bool Path::RemoveEmptyDirectory(const std::string& directoryName) {
    if (directoryName.empty()) throw std::runtime_error("Directory name is invalid.");
    namespace fs = std::filesystem;
    try {
        std::error_code ec;
        if (!fs::is_directory(directoryName, ec)) return false;
        // Collected first, so nothing is deleted while the iterator still walks the parent.
        // Symlinks are left out and count as content.
        std::vector<fs::path> subdirectories;
        for (const auto& entry : fs::directory_iterator(directoryName))
            if (entry.is_directory() && !entry.is_symlink()) subdirectories.push_back(entry.path());
        // The results can be ignored: a subdirectory that remains makes the emptiness test below
        // fail.
        for (const auto& sub : subdirectories) RemoveEmptyDirectory(sub.string());
        if (!fs::is_empty(directoryName)) return false;
        return fs::remove(directoryName);
    } catch (...) {
        return false;
    }
}

}  // namespace ZK::FW::Utility
