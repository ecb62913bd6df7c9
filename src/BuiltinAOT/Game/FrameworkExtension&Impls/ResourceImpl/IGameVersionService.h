#pragma once
// The version service of the hot-update contract: the version of the resources in the data folder, the version that
// shipped in the app package, and the writes of the two data-folder version files. The launcher's
// GameVersionService implements it and installs itself in LauncherServices. Main thread.
//
// It lives beside the bundle resource manager, which calls it, because the resource library sits below the
// launcher's.
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/VersionCode.h"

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
    virtual const VersionCode& LocalVersion() const = 0;
    virtual void SetLocalVersion(const VersionCode& version) = 0;
    // Version of the resources that shipped in the app package.
    virtual const VersionCode& InAppVersion() const = 0;
    virtual void SetInAppVersion(const VersionCode& version) = 0;
    // Writes the version's text to "version.txt" in the data folder and reloads LocalVersion from it.
    virtual void FlushLocalVersion(const VersionCode& version) = 0;
    // Writes the version's text to "transform_version.txt" in the data folder.
    virtual void FlushPkgVersion(const VersionCode& version) = 0;
    // Deletes "version.txt" from the data folder, so that the next load falls back to the in-app version.
    virtual void RecoverLocalVersion() = 0;
};

}  // namespace ZK::Game
