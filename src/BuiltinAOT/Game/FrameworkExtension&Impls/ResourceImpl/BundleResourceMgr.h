#pragma once
// The resource manager of every player build: assets, videos and scenes from two packages of the asset-bundle
// package system, "main" (the game's assets) and "video" (raw video files). Bundles come from the app package
// and, in host mode, from the content network, and are cached in the data folder.
//
// Every successful load is recorded with the package handle that keeps its bundles loaded, and each unload
// releases exactly one load. Callback-style loads run detached and report through their record; a load
// abandoned through AbortLoadingTask calls no callback (a scene load reports its failure). On-demand
// ("DynamicRes") bundles, background updates and pre-downloads are fetched by DownloadNonUrgentRes.
//
// A framework manager with priority 0. Main thread only.
#include <any>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkLinkedList.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgrHandles.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateView.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/IBundleFileOpener.h"
#include "Engine/Bundles/IRemoteServices.h"
#include "Engine/Cancellation.h"
#include "Engine/Task.h"

namespace Engine {
class WebRequest;
}
namespace Engine::Bundles {
class AssetHandle;
class RawFileHandle;
class ResourceDownloader;
class ResourcePackage;
class SceneHandle;
struct InitializeParameters;
}  // namespace Engine::Bundles

namespace ZK::Game {

class BundleResourceMgr final : public ZK::FW::FrameworkManagerBase, public ZK::FW::IResourceMgr {
public:
    static constexpr const char* SBundleResRoot = "Bundles";
    static constexpr const char* SDefaultPackage = "main";
    static constexpr const char* SVideoPackage = "video";
    // The on-demand download order: one bundle name per line, the first fetched first.
    static constexpr const char* SDynamicResPriorityPath = "Assets/BundleResources/AssetsConf/dynamic_res_priority.txt";
    // The tag of the native log lines of the background downloads.
    static constexpr const char* SNativeLogTag = "ZKEngine";
    // Bundle files of "main" carry this many bytes before the bundle data.
    static constexpr uint64_t SBundleFileOffset = 123;
    // The pause the package's downloaders make before another try of a file that failed.
    static inline std::chrono::milliseconds DownloadRetryDelay{1000};

    using ResourcePackagePtr = std::shared_ptr<Engine::Bundles::ResourcePackage>;
    using PlayMode = Engine::Bundles::EPlayMode;

    // Tells the package where on the content network a file lies, moving to the next host on every retry.
    class ZKRemoteServices final : public Engine::Bundles::IRemoteServices {
    public:
        explicit ZKRemoteServices(std::string packageName) : PackageName(std::move(packageName)) {}
        // The package's base URLs on every host ("<host>/Bundles/<platform>/<package>"): the main content host
        // first, then the backups in order. Built on first use and then kept.
        const std::vector<std::string>& GetAllCdnURL();
        std::string GetRemoteURL(const std::string& fileName, int retryCount) override;

        const std::string PackageName;

    private:
        std::optional<std::vector<std::string>> _remoteHost;
    };

    // Opens the bundle files of "main", which carry a prefix of SBundleFileOffset bytes, at that offset with the
    // manifest's CRC. Holds no key and applies no cipher.
    class FileStreamDecryption final : public Engine::Bundles::IBundleFileOpener {
    public:
        Engine::Bundles::BundleOpenResult LoadAssetBundle(const Engine::Bundles::BundleFileInfo& fileInfo) override;
        Engine::Bundles::BundleOpenResult LoadAssetBundleAsync(
            const Engine::Bundles::BundleFileInfo& fileInfo) override;
        // Not implemented: throw std::logic_error.
        std::string ReadFileData(const Engine::Bundles::BundleFileInfo& fileInfo) override;
        std::string ReadFileText(const Engine::Bundles::BundleFileInfo& fileInfo) override;
    };

    BundleResourceMgr();
    ~BundleResourceMgr() override;

    // Registers, then picks the on-demand download concurrency by network (4 on Wi-Fi, 3 on the carrier's
    // network, 1 without network).
    void Awake() override;
    // Bundle mode: BaseMgr's switch in the editor, always on in a player.
    void Start() override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    void Shutdown() override;
    void OnDestroy() override;

    // ---- Start-up, packages and manifests ----
    bool AssetBundleMode() const override { return _assetBundleMode; }
    // The cache-version check, the package system, both packages at the local resource version, each with its
    // manifest update (retried without end: two silent retries 3 s apart, then an alert on the hot-update view).
    Engine::Task<bool> Init(EVerifyLevel verifyLevel) override;
    void SetHotUpdateView(std::shared_ptr<IHotUpdateView> hotUpdateView) { _hotUpdateView = std::move(hotUpdateView); }
    // Aborts loads and downloads and destroys the package system; the load records stay.
    void DeInit() override;
    // <data folder>/Bundles/<platform>.
    std::string GetResRootInPersistentDataPath() const;
    // An HTTP GET request whose server certificates are validated the platform's normal way.
    std::shared_ptr<Engine::WebRequest> CreateWebRequest(const std::string& url) const;
    void FixCacheFile(bool quickFix) override;
    // The cache check made once per installed app version: "transform_version.txt" names the app version the
    // data folder belongs to; when it is missing, empty or another version, both version files are reset to the
    // shipped version.
    void CheckCacheVersion();

    // ---- Loads and handle bookkeeping ----
    using IResourceMgr::LoadAsset;
    using IResourceMgr::LoadAssetAsync;
    std::shared_ptr<Engine::Object> LoadAsset(const Engine::Type* assetType, const std::string& assetPath) override;
    void LoadAssetAsync(const Engine::Type* assetType, const std::string& assetPath,
                        const ZK::FW::LoadAssetCallbacks& loadAssetCallbacks, std::any userData) override;
    void UnloadAsset(Engine::Object* asset) override;
    // 0 released; -1 null object, or a destroyed one (its load is still released); -2 no record. (-3, an empty
    // record, is never answered: the record of an object goes with its last load.)
    int RemoveAndReleaseAssetHandle(Engine::Object* assetObject);
    Engine::Task<std::optional<std::string>> LoadVideoAsync(std::string videoPath) override;
    void UnloadVideo(const std::string& videoPath) override;
    void LoadSceneAsync(const std::string& assetPath, const ZK::FW::LoadSceneCallbacks& loadSceneCallbacks,
                        std::any userData) override;
    void UnloadScene(const std::string& assetPath, const ZK::FW::UnloadSceneCallbacks& unloadAssetCallbacks,
                     std::any userData) override;
    bool CheckAssetExists(const std::string& assetPath) override;
    bool IsNeedDownloadFromRemote(const std::string& location) override;
    void AbortLoadingTask() override;

    // ---- Dynamic resources, pre-download, background download and cache ----
    // The status text of DownloadNonUrgentRes and ClearExpiredCacheFileAsync when their work finished.
    static constexpr const char* SCompleteStatus = "complete.";
    // The on-demand download of "main" then "video", then the background-update version (recorded in the
    // stored preference "BackGroundUpdateVersion" once complete), then the pre-download versions. Answers
    // "complete.", or the cancellation text after AbortLoadingTask.
    Engine::Task<std::string> DownloadNonUrgentRes(std::optional<std::string> dynamicResVersion,
                                                   std::optional<std::string> backGroundUpdateVersion,
                                                   std::optional<std::vector<std::string>> preDownloadVersion);
    // Removes the cached manifest and bundle files the active manifests no longer use. "complete." or "canceled".
    Engine::Task<std::string> ClearExpiredCacheFileAsync();
    void EnsureHaveAssets(const std::string& assetPath) override;
    // Cancels the on-demand downloads ("main" and "video") and forgets the queued EnsureHaveAssets requests.
    void AbortDownloadingTask() override;

    // State for the game code and tests.
    const ResourcePackagePtr& Package() const { return _package; }
    const ResourcePackagePtr& VideoPackage() const { return _videoPackage; }
    int DownloadDynamicResMaxThread() const { return _downloadDynamicResMaxThread; }
    const std::shared_ptr<Engine::Bundles::ResourceDownloader>& DynamicResDownloader() const {
        return _dynamicResDownloader;
    }
    // Number of recorded loads (asset handles, scene handles, video handles).
    size_t LoadedAssetHandleCount() const { return _loadedAssetHandles.Count(); }
    size_t LoadedSceneHandleCount() const { return _loadedSceneHandles.Count(); }
    size_t LoadedVideoHandleCount() const { return _loadedVideoHandles.Count(); }

    static int GetOptimalDownloadThreadCount();

protected:
    Engine::Task<std::shared_ptr<Engine::Object>> LoadAssetAsyncOfType(const Engine::Type* assetType,
                                                                       std::string path) override;
    std::shared_ptr<Engine::Object> LoadAssetOfType(const Engine::Type* assetType,
                                                    const std::string& assetPath) override;

private:
    using AssetHandles = BundleHandleTable<int, Engine::Bundles::AssetHandle>;
    using SceneHandles = BundleHandleTable<std::string, Engine::Bundles::SceneHandle>;
    using VideoHandles = BundleHandleTable<std::string, Engine::Bundles::RawFileHandle>;

    Engine::Task<bool> _InitResource(EVerifyLevel verifyLevel, std::string version);
    Engine::Task<ResourcePackagePtr> InitPackage(std::string packageName, EVerifyLevel verifyLevel, PlayMode playMode,
                                                 std::string version);
    Engine::Bundles::InitializeParameters CreateInitParameters(const std::string& packageName, EVerifyLevel verifyLevel,
                                                               PlayMode playMode);
    Engine::Task<> ClearCorruptedManifestFiles(ResourcePackagePtr package, std::string version);

    std::shared_ptr<Engine::Object> LoadAssetSyncImpl(const Engine::Type* assetType, const std::string& assetPath,
                                                      const char* dynamicResError);
    Engine::Task<> LoadAssetRoutine(const Engine::Type* assetType, std::string assetPath,
                                    ZK::FW::LoadAssetCallbacks callbacks, std::any userData);
    Engine::Task<> LoadSceneRoutine(std::string assetPath, ZK::FW::LoadSceneCallbacks callbacks, std::any userData);
    Engine::Task<> UnloadSceneRoutine(std::string assetPath, std::shared_ptr<Engine::Bundles::SceneHandle> handle,
                                      ZK::FW::UnloadSceneCallbacks callbacks, std::any userData);
    // An object of the asked type, or nullptr.
    static Engine::Object* AssetOfType(const Engine::Bundles::AssetHandle& handle, const Engine::Type* assetType);
    void AddAssetHandle(Engine::Object* assetObj, const std::shared_ptr<Engine::Bundles::AssetHandle>& handle);
    void AddVideoHandle(const std::string& videoPath, const std::shared_ptr<Engine::Bundles::RawFileHandle>& handle);
    void AddSceneHandle(const std::string& scenePath, const std::shared_ptr<Engine::Bundles::SceneHandle>& handle);

    Engine::Task<std::string> DownloadDynamicResAsync();
    Engine::Task<> PreDownloadVersionAsync(std::vector<ResourcePackagePtr> packages, std::vector<std::string> versions);
    void IncreaseDownloadPriority(const std::string& assetPath);

    // Whether this manager still lives (checked by detached routines after every wait).
    static bool Alive(const std::weak_ptr<Engine::Object>& self);

    int _downloadDynamicResMaxThread = 6;
    int _downloadPreVersionMaxThread = 2;
    ResourcePackagePtr _package;
    ResourcePackagePtr _videoPackage;
    bool _assetBundleMode = false;
    Engine::CancellationTokenSource _cancellation;
    std::shared_ptr<IHotUpdateView> _hotUpdateView;
    AssetHandles _loadedAssetHandles;  // by the asset's instance id
    SceneHandles _loadedSceneHandles;  // by the scene's asset path
    VideoHandles _loadedVideoHandles;  // by the video's asset path
    std::shared_ptr<Engine::Bundles::ResourceDownloader> _dynamicResDownloader;
    std::shared_ptr<Engine::Bundles::ResourceDownloader> _dynamicResVideoDownloader;
    ZK::FW::FrameworkLinkedList<std::string> _highPriorityAssetsPendingList;
    // Counts package-system shutdowns (DeInit), so that a manifest loop of an earlier start ends.
    uint64_t _packageSystemGeneration = 0;
};

}  // namespace ZK::Game
