#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/FileSystemParameters.h"

namespace Engine::Bundles {

// What a package is initialised with: its play mode and the file systems of that mode.
//   editor simulation: an editor file system;
//   offline:           a built-in file system;
//   host:              a cache file system (with its remote-address service) and, optionally, a built-in one.
struct InitializeParameters {
    static InitializeParameters EditorSimulateMode(FileSystemParameters editorFileSystem);
    static InitializeParameters OfflinePlayMode(FileSystemParameters buildinFileSystem);
    static InitializeParameters HostPlayMode(std::optional<FileSystemParameters> buildinFileSystem,
                                             FileSystemParameters cacheFileSystem);

    EPlayMode playMode = EPlayMode::OfflinePlayMode;
    std::optional<FileSystemParameters> editorFileSystem;
    std::optional<FileSystemParameters> buildinFileSystem;
    std::optional<FileSystemParameters> cacheFileSystem;

    // The manifest made active by the initialisation: this version from the device (the cache, the app
    // package or the simulated build), or when empty the app package's version (none in the editor).
    std::string version;
    // How the cache file system checks its bundle files, at initialisation and when a manifest update makes
    // another version active; files that fail are removed.
    EVerifyLevel verifyLevel = EVerifyLevel::Middle;
    // The key that checks manifest signatures; empty: the PEM file
    // Application::StreamingAssetsPath() + "/Bundles/ManifestPublicKey.pem".
    std::string publicKeyPem;
    // Pause before another try of a file whose download failed.
    std::chrono::milliseconds retryDelay{1000};
    // Further tries of a bundle that an asynchronous load downloads because the device lacks it.
    int loadFailedTryAgain = 3;
};

}  // namespace Engine::Bundles
