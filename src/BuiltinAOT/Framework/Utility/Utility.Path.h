#pragma once
// Path forms.
#include <string>
#include <string_view>

namespace ZK::FW::Utility {

class Path {
public:
    // Every "\" becomes "/".
    static std::string GetRegularPath(std::string_view path);
    // The regular path when it holds "://"; otherwise "file:///" followed by it ("file:////" from a path that
    // began with "/" becomes "file:///").
    static std::string GetRemotePath(std::string_view path);
    // Removes the directory when it (after its empty subdirectories, removed first) holds nothing; false when it
    // does not exist, still holds something, or on any failure. An empty name throws "Directory name is invalid.".
    static bool RemoveEmptyDirectory(const std::string& directoryName);
};

}  // namespace ZK::FW::Utility
