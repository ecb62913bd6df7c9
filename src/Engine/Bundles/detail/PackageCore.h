#pragma once
// The working part of a ResourcePackage, shared with its handles, loaders and downloaders. Internal to the
// package layer; use ResourcePackage.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/InitializeParameters.h"
#include "Engine/Bundles/PackageAssetInfo.h"
#include "Engine/Bundles/detail/AssetProvider.h"
#include "Engine/Bundles/detail/PackageStartUp.h"
#include "Engine/Connection.h"
#include "Engine/Scene.h"

namespace Engine {
class Player;
class Type;
}  // namespace Engine

namespace Engine::Bundles {

class AssetHandle;
class AssetProvider;
class AsyncOperationBase;
class BuildinFileSystem;
class BundleLoader;
class CacheFileSystem;
class ClearCacheFilesOperation;
class EditorFileSystem;
class IBundleFileOpener;
class IRemoteServices;
class InitializationOperation;
class ManifestUpdater;
struct ManifestUpdateOptions;
class PackageManifest;
class PreDownloadContentOperation;
class RawFileHandle;
class ResourceDownloader;
class SceneHandle;
struct BundleInfo;
class UpdatePackageManifestOperation;

class PackageCore : public std::enable_shared_from_this<PackageCore> {
public:
    // A manifest found for a version (on the device or fetched), or why there is none.
    using FoundManifest = BundleValue<std::shared_ptr<const PackageManifest>>;
    explicit PackageCore(std::string name);
    ~PackageCore();
    PackageCore(const PackageCore&) = delete;
    PackageCore& operator=(const PackageCore&) = delete;

    // Cancels what runs, fails what waits, unloads every asset and bundle. The package is unusable after.
    void Destroy();
    bool IsDestroyed() const { return m_Destroyed; }

    const std::string& Name() const { return m_Name; }
    EOperationStatus InitializeStatus() const { return m_InitStatus; }
    EPlayMode PlayMode() const { return m_Parameters.playMode; }
    const std::shared_ptr<const PackageManifest>& ActiveManifest() const { return m_Active; }

    std::shared_ptr<InitializationOperation> InitializeAsync(InitializeParameters parameters);
    std::shared_ptr<UpdatePackageManifestOperation> UpdatePackageManifestAsync(const std::string& version,
                                                                               int timeoutSeconds);
    std::shared_ptr<PreDownloadContentOperation> PreDownloadContentAsync(const std::string& version, int timeoutSeconds);
    std::shared_ptr<ClearCacheFilesOperation> ClearCacheFilesAsync(EFileClearMode mode, const std::string& version);
    // Starts fetching and checking the manifest of `version` (host mode), without making it active and without
    // reporting: the next manifest update or pre-download of that version takes it over, or waits for it while
    // it runs; a fetch that failed is forgotten and that operation makes its own try. Its failures move no
    // address on. One at a time; nothing when the version is active or already being fetched ahead.
    void PrefetchManifest(const std::string& version, int timeoutSeconds);

    PackageAssetInfo GetAssetInfo(const std::string& location, const Engine::Type* type) const;
    bool IsNeedDownloadFromRemote(const std::string& location) const;
    std::optional<std::vector<std::string>> GetBundleNamesOfLocation(const std::string& location) const;

    std::shared_ptr<AssetHandle> LoadAsset(const std::string& location, const Engine::Type* type, bool sync,
                                           int priority);
    std::shared_ptr<SceneHandle> LoadScene(const std::string& location, LoadSceneMode mode, int priority);
    std::shared_ptr<RawFileHandle> LoadRawFile(const std::string& location, int priority);
    void TryUnloadUnusedAsset(const std::string& location);

    // A downloader of the bundles of `manifest` (those carrying one of `tags`; every one when empty) that the
    // device lacks.
    std::shared_ptr<ResourceDownloader> CreateDownloader(const PackageManifest* manifest,
                                                         const std::vector<std::string>& tags, int maxConcurrency,
                                                         int failedTryAgain, int timeoutSeconds);
    static std::shared_ptr<ResourceDownloader> RefusedDownloader(std::string error);

    // ---- for loaders, providers, handles and downloaders ----

    // Where a bundle file of the active manifest is on the device.
    struct BundleSource {
        bool onDevice = false;
        bool fromCache = false;
        std::filesystem::path path;
        std::shared_ptr<IBundleFileOpener> opener;
    };
    BundleSource Locate(const BundleInfo& bundle) const;
    bool CanDownload() const { return m_Cache != nullptr; }
    std::unique_ptr<Downloader> MakeDownloader(std::vector<DownloadFile> files, int maxConcurrency,
                                               int64_t failedTryAgain, std::chrono::milliseconds timeout);
    std::vector<DownloadFile> DownloadList(const std::vector<const BundleInfo*>& bundles) const;
    int LoadFailedTryAgain() const { return m_Parameters.loadFailedTryAgain; }

    // Files whose size and SHA-256 matched the manifest in this session (downloaded, checked at High, or
    // hashed before their first open), and the level each cached file passed the verify pass at.
    bool IsVerified(const std::filesystem::path& path) const;
    void MarkVerified(const std::filesystem::path& path);
    void ForgetVerified(const std::filesystem::path& path);
    void OnFilesDownloaded(const std::vector<std::filesystem::path>& paths);

    void ReleaseLoader(const std::shared_ptr<BundleLoader>& loader);
    void DropProvider(const std::shared_ptr<AssetProvider>& provider);
    // Any thread: runs `work` on the main thread in the next posted-work phase (dropped without a running player).
    static void Post(std::function<void()> work);
    static void Complete(AsyncOperationBase& operation, bool succeeded, std::string error = {});
    static void PostComplete(const std::shared_ptr<AsyncOperationBase>& operation, bool succeeded, std::string error);

private:
    // Takes over what the start-up built on its worker, or fails the initialisation with its failure.
    void FinishInitialisation(const std::shared_ptr<InitializationOperation>& operation,
                              BundleValue<PackageStartUp::Started> started);
    // Any thread: fails the operation with `failure` in a later task phase.
    static void PostFailure(const std::shared_ptr<AsyncOperationBase>& operation, BundleResult failure);
    PackageFileSystems FileSystems() const;
    // Files that passed a check at `level` (High: known good for the session).
    void RecordChecked(const std::vector<std::string>& paths, EVerifyLevel level);
    // Runs `work` on the player's thread pool (inline without a player).
    static void RunOffMainThread(std::function<void()> work);
    // The verify pass made beside a manifest's check, off the main thread: the stored paths of its bundle files
    // it looked at and those that passed, at `level`.
    struct CheckedFiles {
        EVerifyLevel level = EVerifyLevel::Low;
        std::set<std::string> looked;
        std::vector<std::string> passed;
    };
    using ManifestDone = std::function<void(FoundManifest, std::shared_ptr<const CheckedFiles>)>;
    // Any thread: hands a found manifest (or the reason) to `done` in a later task phase, unless the package
    // or the operation ended.
    static void PostManifest(std::weak_ptr<PackageCore> core, const std::shared_ptr<AsyncOperationBase>& operation,
                             ManifestDone done, FoundManifest found, std::shared_ptr<const CheckedFiles> files);
    // How this package's updaters fetch `version`; with `files`, the verify pass of the manifest's files runs
    // beside its check and is left there.
    ManifestUpdateOptions UpdaterOptions(const std::string& version, int timeoutSeconds,
                                         const std::shared_ptr<std::shared_ptr<const CheckedFiles>>& files) const;
    DownloaderOptions OptionsOfDownloads(int maxConcurrency, int64_t failedTryAgain,
                                         std::chrono::milliseconds timeout) const;
    // Refused unless the package is initialised and not destroyed (and, for CheckReady, has an active
    // manifest).
    BundleResult CheckInitialised() const;
    BundleResult CheckReady() const;
    // Makes `manifest` the active one once its files this session has not checked at the verify level (and
    // `checked` did not cover) have had the verify pass.
    void Activate(std::shared_ptr<const PackageManifest> manifest, const std::shared_ptr<AsyncOperationBase>& operation,
                  std::shared_ptr<const CheckedFiles> checked);
    // Finds the manifest of a version (a prefetch of it, the device, then the network in host mode) and hands it
    // to `done` in a later task phase, unless the operation ended meanwhile; `activates`: it is to become the
    // active one (its files get the verify pass beside its check).
    void FetchManifest(const std::string& version, int timeoutSeconds, const std::shared_ptr<AsyncOperationBase>& operation,
                       bool activates, ManifestDone done);
    // Manifest files are being fetched (their staged files are in the temporary folder a clear cleans).
    bool FetchingManifests() const;
    // Runs the cache clears that waited for the fetches, once none is left.
    void RunClearsWaitingForFetches();
    void ClearCacheFilesNow(const std::shared_ptr<ClearCacheFilesOperation>& op, EFileClearMode mode,
                            const std::string& version);
    std::shared_ptr<AssetProvider> ProviderFor(AssetProvider::EKind kind, const std::string& key,
                                               const PackageAssetInfo& info, bool* created);
    std::vector<std::shared_ptr<BundleLoader>> LoadersOf(const std::string& location);
    void Enqueue(const std::shared_ptr<AssetProvider>& provider, int priority);
    void RunQueue();
    void OnSceneUnloaded(Scene scene);
    void Track(const std::shared_ptr<AsyncOperationBase>& operation);
    Downloader::RemoteAddress RemoteAddress() const;

    std::string m_Name;
    bool m_Destroyed = false;
    EOperationStatus m_InitStatus = EOperationStatus::None;
    InitializeParameters m_Parameters;
    std::string m_PublicKey;
    std::shared_ptr<EditorFileSystem> m_Editor;
    std::shared_ptr<BuildinFileSystem> m_Buildin;
    std::shared_ptr<CacheFileSystem> m_Cache;
    std::shared_ptr<IRemoteServices> m_Remote;
    std::shared_ptr<IBundleFileOpener> m_EditorOpener, m_BuildinOpener, m_CacheOpener;
    std::shared_ptr<const PackageManifest> m_Active;
    std::shared_ptr<std::map<std::string, int>> m_FailureCounts;
    std::map<std::string, EVerifyLevel> m_CheckedLevel;  // cached file path -> level it passed
    std::set<std::string> m_Verified;                     // paths

    std::map<std::string, std::shared_ptr<BundleLoader>> m_Loaders;    // by bundle file name
    std::map<std::string, std::shared_ptr<AssetProvider>> m_Providers;  // by kind, type and location
    uint64_t m_NextSceneKey = 1;
    struct Queued {
        std::weak_ptr<AssetProvider> provider;
        uint64_t order;
    };
    std::vector<Queued> m_Queue;
    uint64_t m_QueueOrder = 0;
    bool m_QueuePosted = false;

    std::weak_ptr<InitializationOperation> m_Initialization;        // cancelled on Destroy when still running
    std::vector<std::weak_ptr<AsyncOperationBase>> m_Operations;   // failed on Destroy when still running
    std::vector<std::weak_ptr<ResourceDownloader>> m_Downloaders;  // canceled on Destroy
    std::map<AsyncOperationBase*, std::unique_ptr<ManifestUpdater>> m_Updaters;
    struct Prefetch {
        std::string version;
        std::unique_ptr<ManifestUpdater> updater;  // null once it ended
        FoundManifest found{BundleResult::Failure(EBundleFailure::Missing, "not fetched yet")};
        std::shared_ptr<const CheckedFiles> files;
        std::vector<std::function<void()>> waiting;  // operations that take it over when it ends
    };
    std::unique_ptr<Prefetch> m_Prefetch;
    std::vector<std::function<void()>> m_ClearsWaiting;
    Engine::ScopedConnection m_SceneUnloaded;  // scene unloads release the assets of that scene
};

}  // namespace Engine::Bundles
