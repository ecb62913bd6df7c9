#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Engine::Bundles {

// Small file helpers of the bundle layer.
class BundleFileIO {
public:
    // The whole file, or nothing when it is absent, unreadable or larger than `maxSize`.
    static std::optional<std::string> Read(const std::filesystem::path& path, uint64_t maxSize);
    // Writes `bytes` to a new file in `tempFolder`, syncs it and renames it to `path`, so that `path`
    // holds either its old content or all of the new. Throws BundleError.
    static void WriteAtomic(const std::filesystem::path& path, const std::string& bytes,
                            const std::filesystem::path& tempFolder);
    // A downloader (of this or another process) holds the file's lock.
    static bool IsLocked(const std::filesystem::path& path);
};

}  // namespace Engine::Bundles
