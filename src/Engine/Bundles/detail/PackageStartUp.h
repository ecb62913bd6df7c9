#pragma once
// The file side of a package's start: checks its initialisation parameters, builds the file systems of its
// play mode, finds the manifest that becomes active and runs the cache's verify pass. The work touches
// files only (the public key, the app package's list of files, the copy of the shipped manifest into the
// cache, reading, checking and parsing the manifest, checking cached files), so the package runs it on a
// worker thread and takes over what it built on the main thread. Nothing here logs; failures are results.
// Internal to the package layer.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/InitializeParameters.h"

namespace Engine::Bundles {

class BuildinFileSystem;
class CacheFileSystem;
class EditorFileSystem;
class PackageManifest;

// The file systems of a started package. Their manifest reads touch files only: a copy of this may read
// manifests on a worker while the main thread goes on using the file systems.
struct PackageFileSystems {
    std::string package;
    EPlayMode playMode = EPlayMode::OfflinePlayMode;
    std::shared_ptr<EditorFileSystem> editor;
    std::shared_ptr<BuildinFileSystem> buildin;
    std::shared_ptr<CacheFileSystem> cache;

    // The manifest of a version on the device: the simulated build (editor); the cache, then the app
    // package's copy of that version (host); the app package's (offline). Missing when none has it.
    BundleValue<std::shared_ptr<const PackageManifest>> LocalManifest(const std::string& version) const;
};

struct PackageStartUp {
    // What the main thread gives.
    InitializeParameters parameters;
    std::string package;
    std::string platform;                // PackageSystem::PlatformName()
    std::filesystem::path packageAssets;  // Application::StreamingAssetsPath()
    std::filesystem::path dataFolder;     // Application::PersistentDataPath()

    // What the worker hands back.
    struct Started {
        std::string publicKeyPem;
        PackageFileSystems fileSystems;
        std::shared_ptr<const PackageManifest> active;  // none in the editor unless a version is given
        std::vector<std::string> checked;               // cached files that passed the verify pass
        std::vector<std::string> warnings;              // for the main thread to log
    };

    // Refused when the parameters do not fit their play mode. Cheap: the main thread asks before the work.
    static BundleResult CheckParameters(const InitializeParameters& parameters);
    // The whole file work; any thread. A failure names the package where the manifest is the reason.
    BundleValue<Started> Run() const;
};

}  // namespace Engine::Bundles
