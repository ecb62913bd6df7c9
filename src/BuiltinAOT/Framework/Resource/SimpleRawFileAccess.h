#pragma once
// Plain reads and writes of the files the launcher needs before any asset system runs: package files (through
// the Java asset helper, whatever the platform) and files of the data folder. Paths are relative names such as
// "stage" or "version.txt". Runs on the caller's thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZK::FW {

class SimpleRawFileAccess {
public:
    using Bytes = std::vector<uint8_t>;

    // KEngineAndroidPlugin::IsAssetExists(path); its failure (no Java helper) reaches the caller.
    static bool CheckFileExistsInStreamingAssetPath(const std::string& path);
    // The package file's bytes, or nullopt when it is absent; any failure is an error line
    // "ReadFromStreamingAssetPath Exception: ..." through the framework log and nullopt (so off Android,
    // where no Java helper exists, always nullopt).
    static std::optional<Bytes> ReadFromStreamingAssetPath(const std::string& path);
    // The whole file <data folder>/<path>, or nullopt when it is absent. An absolute path or one with a ".."
    // segment is refused with an error line; any failure is an error line "ReadFromPersistentDataPath
    // Exception: ..." and nullopt.
    static std::optional<Bytes> ReadFromPersistentDataPath(const std::string& path);
    // Writes all bytes to <data folder>/<path>, replacing the file whole (Engine::WriteFileAtomically: a failure
    // leaves the old content); creates no folder. Failures throw
    // (std::filesystem::filesystem_error); an absolute path or one with a ".." segment is refused with an error
    // line and std::invalid_argument, and nothing is written.
    static void WriteToPersistentDataPath(const std::string& path, const Bytes& bytes);
    // "jar:file://" + the app's data path + "!/assets/" + path.
    static std::string GetStreamingAssetFullPath(const std::string& path);
    // An HTTP GET of `url`; blocks the calling thread until it is done (polling with a zero-length sleep) and
    // answers the body bytes (empty when no answer arrived). Server certificates are verified as always.
    static Bytes ReadByWebRequestSync(const std::string& url);

    // Whether `path` is a relative path without ".." segments ("\" counts as a separator).
    static bool IsSafeRelativePath(const std::string& path);
};

}  // namespace ZK::FW
