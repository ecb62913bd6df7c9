#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Bundles/AssetHandle.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/ClearCacheFilesOperation.h"
#include "Engine/Bundles/InitializationOperation.h"
#include "Engine/Bundles/InitializeParameters.h"
#include "Engine/Bundles/PackageAssetInfo.h"
#include "Engine/Bundles/PreDownloadContentOperation.h"
#include "Engine/Bundles/RawFileHandle.h"
#include "Engine/Bundles/ResourceDownloader.h"
#include "Engine/Bundles/SceneHandle.h"
#include "Engine/Bundles/UpdatePackageManifestOperation.h"
#include "Engine/Scene.h"
#include "Engine/Type.h"

namespace Engine::Bundles {

class PackageCore;

// One named package of the package system ("main", "video"): initialised in a play mode with its file
// systems, it has an active manifest (a signed manifest of one version), loads assets, scenes and raw files
// from the bundles of that manifest, downloads what the device lacks into its cache and clears the cache.
//
// Every operation and handle completes on the main thread inside the player loop, never inside the call
// that made it (synchronous loads excepted: their handle is done when they return). Loads keep their
// bundles loaded while a handle holds them; an asset and the bundles nothing else uses are unloaded by
// TryUnloadUnusedAsset once its handles are released. Main thread only.
class ResourcePackage {
public:
    explicit ResourcePackage(std::shared_ptr<PackageCore> core);
    ~ResourcePackage();
    ResourcePackage(const ResourcePackage&) = delete;
    ResourcePackage& operator=(const ResourcePackage&) = delete;

    const std::string& PackageName() const;
    EOperationStatus InitializeStatus() const;
    // The version of the active manifest; empty when there is none.
    std::string GetPackageVersion() const;

    std::shared_ptr<InitializationOperation> InitializeAsync(InitializeParameters parameters);
    // Brings the manifest of `version` onto the device (the cache, the app package, else the content network
    // in host mode: a try that receives nothing for `timeoutSeconds` fails) and makes it the active one once
    // its hash, signature, package and version check out.
    std::shared_ptr<UpdatePackageManifestOperation> UpdatePackageManifestAsync(const std::string& version,
                                                                               int timeoutSeconds = 60);
    // Brings the manifest of `version` into the cache without changing the active one; the operation then
    // creates a downloader of that version's files. Editor and offline packages have nothing to fetch: the
    // operation succeeds and its downloader is empty.
    std::shared_ptr<PreDownloadContentOperation> PreDownloadContentAsync(const std::string& version,
                                                                         int timeoutSeconds = 60);
    // Starts fetching and checking the manifest of `version` in the background (host mode), without making it
    // active and without reporting, so that it is there when it is asked for: the next UpdatePackageManifestAsync
    // or PreDownloadContentAsync of that version takes it over (or waits for the fetch while it runs); a fetch
    // that failed is forgotten and that operation makes its own try. Its failures move no address on. One at a
    // time; nothing when the version is active, already being fetched ahead, or the package is not started.
    void PrefetchPackageManifest(const std::string& version, int timeoutSeconds = 60);
    // ClearUnusedBundleFiles: bundle files of the cache the active manifest does not use (files of bundles
    // still open stay); ClearUnusedManifestFiles: manifest, hash and signature files of other versions;
    // ClearManifestFilesOfVersion: those of `version`. Packages without a cache have nothing to clear.
    std::shared_ptr<ClearCacheFilesOperation> ClearCacheFilesAsync(EFileClearMode mode, const std::string& version = {});

    PackageAssetInfo GetAssetInfo(const std::string& location, const Engine::Type* type = nullptr) const;
    // True when a bundle the location needs is neither in the cache nor in the app package (host mode).
    bool IsNeedDownloadFromRemote(const std::string& location) const;
    // The bundles the location needs, its bundle's dependencies first and its own bundle last; nothing for a
    // location the active manifest does not know.
    std::optional<std::vector<std::string>> GetBundleNamesOfLocation(const std::string& location) const;

    // `type` nullptr loads the asset as whatever it is: an Engine::PrefabAsset for "SceneObject", an
    // Engine::TextAsset for other types; scenes and raw files have loads of their own.
    std::shared_ptr<AssetHandle> LoadAssetSync(const std::string& location, const Engine::Type* type = nullptr);
    std::shared_ptr<AssetHandle> LoadAssetAsync(const std::string& location, const Engine::Type* type = nullptr,
                                                int priority = 0);
    template <class T>
    std::shared_ptr<AssetHandle> LoadAssetSync(const std::string& location) {
        return LoadAssetSync(location, Engine::TypeOf<T>());
    }
    template <class T>
    std::shared_ptr<AssetHandle> LoadAssetAsync(const std::string& location, int priority = 0) {
        return LoadAssetAsync(location, Engine::TypeOf<T>(), priority);
    }
    // Unloads the loaded assets of the location that no handle holds, and their bundles that no other load
    // holds.
    void TryUnloadUnusedAsset(const PackageAssetInfo& assetInfo);
    void TryUnloadUnusedAsset(const std::string& location);
    std::shared_ptr<SceneHandle> LoadSceneAsync(const std::string& location,
                                                LoadSceneMode mode = LoadSceneMode::Single, int priority = 0);
    std::shared_ptr<RawFileHandle> LoadRawFileAsync(const std::string& location, int priority = 0);

    // Downloaders into the cache: every bundle of the active manifest the device lacks, or those carrying
    // `tag` / one of `tags`. `failedTryAgain` further tries of a failed file; a try that receives nothing for
    // `timeoutSeconds` fails. Packages without a cache get an empty downloader.
    std::shared_ptr<ResourceDownloader> CreateResourceDownloader(int maxConcurrency, int failedTryAgain,
                                                                 int timeoutSeconds = 60);
    std::shared_ptr<ResourceDownloader> CreateResourceDownloader(const std::string& tag, int maxConcurrency,
                                                                 int failedTryAgain, int timeoutSeconds = 60);
    std::shared_ptr<ResourceDownloader> CreateResourceDownloader(const std::vector<std::string>& tags,
                                                                 int maxConcurrency, int failedTryAgain,
                                                                 int timeoutSeconds = 60);

    const std::shared_ptr<PackageCore>& Core() const { return m_Core; }

private:
    std::shared_ptr<PackageCore> m_Core;
};

}  // namespace Engine::Bundles
