#pragma once
// The version service as the bundle resource manager uses it: the version that shipped in the app package,
// the version of the resources in the data folder, and the writes of the two data-folder version files.
// Versions pass as their text ("1.0.3"). The launcher's version service implements it and installs itself in
// LauncherServices. Main thread.
#include <string>

namespace ZK::Game {

class IGameVersionService {
public:
    // The data-folder file of the local version, and the one that records the app version its cache belongs to.
    static constexpr const char* SVersionFilePath = "version.txt";
    static constexpr const char* SPkgVersionFilePath = "transform_version.txt";
    // The stored preference that records a finished background download.
    static constexpr const char* BackGroundUpdateVersionKey = "BackGroundUpdateVersion";

    virtual ~IGameVersionService() = default;
    // Version of the resources in the data folder.
    virtual std::string LocalVersion() const = 0;
    // Version of the resources that shipped in the app package.
    virtual std::string InAppVersion() const = 0;
    // Writes the version's text to "version.txt" in the data folder and reloads the local version from it.
    virtual void FlushLocalVersion(const std::string& version) = 0;
    // Writes the version's text to "transform_version.txt" in the data folder.
    virtual void FlushPkgVersion(const std::string& version) = 0;
    // Deletes "version.txt" from the data folder.
    virtual void RecoverLocalVersion() = 0;
};

}  // namespace ZK::Game
