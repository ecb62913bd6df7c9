#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"

#include <atomic>
#include <climits>
#include <filesystem>
#include <stdexcept>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/Application.h"
#include "Engine/Bundles/AssetHandle.h"
#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleOpenRequest.h"
#include "Engine/Bundles/FileSystemParameters.h"
#include "Engine/Bundles/InitializeParameters.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/RawFileHandle.h"
#include "Engine/Bundles/ResourceDownloader.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/Bundles/SceneHandle.h"
#include "Engine/Bundles/UnloadSceneOperation.h"
#include "Engine/Format.h"
#include "Engine/Log.h"
#include "Engine/NetworkReachability.h"
#include "Engine/Player.h"
#include "Engine/TextAsset.h"
#include "Engine/Time.h"
#include "Engine/WebRequest.h"
#include "FrameworkAOT/Utility/Log.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

namespace Bundles = Engine::Bundles;
using Bundles::PackageSystem;
using Engine::CancellationToken;
using Engine::OperationCanceledException;
using ZK::FW::Log;

namespace {

constexpr int kTriesPerFile = INT_MAX;  // 2147483647
constexpr int kTimeoutSeconds = 60;

// Waits, checking once a frame, until the package operation is done; cancellable by `token` (the awaiter is
// named first: see Task.h on lambdas with owning captures inside co_await).
Engine::Task<> WaitDone(std::shared_ptr<Bundles::AsyncOperationBase> operation, CancellationToken token) {
    auto wait = Engine::WaitUntil([operation] { return operation->IsDone(); }, token);
    co_await wait;
}

// Waits for the package operation (not cancellable).
Engine::Task<> WaitDone(std::shared_ptr<Bundles::AsyncOperationBase> operation) { co_await *operation; }

Bundles::EVerifyLevel ToPackageLevel(ZK::FW::IResourceMgr::EVerifyLevel level) {
    switch (level) {
        case ZK::FW::IResourceMgr::EVerifyLevel::Low:
            return Bundles::EVerifyLevel::Low;
        case ZK::FW::IResourceMgr::EVerifyLevel::High:
            return Bundles::EVerifyLevel::High;
        default:
            return Bundles::EVerifyLevel::Middle;
    }
}

const char* PlayModeName(Bundles::EPlayMode mode) {
    switch (mode) {
        case Bundles::EPlayMode::EditorSimulateMode:
            return "EditorSimulateMode";
        case Bundles::EPlayMode::OfflinePlayMode:
            return "OfflinePlayMode";
        case Bundles::EPlayMode::HostPlayMode:
            return "HostPlayMode";
    }
    return "Unknown";
}

ZK::FW::BaseMgr* RequireBaseMgr() {
    auto* baseMgr = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::BaseMgr>();
    if (!baseMgr) throw Engine::NullReferenceException("BaseMgr is invalid.");
    return baseMgr;
}

IGameVersionService& RequireVersionService() {
    if (!LauncherServices::GameVersionService) throw Engine::NullReferenceException("GameVersionService is invalid.");
    return *LauncherServices::GameVersionService;
}

std::shared_ptr<Engine::Object> Shared(Engine::Object* object) { return object ? object->shared_from_this() : nullptr; }

void NativeLog(const std::string& message) {
    if (LauncherServices::NativeLog) LauncherServices::NativeLog(BundleResourceMgr::SNativeLogTag, message);
}

}  // namespace

// ---- Content-network addresses and bundle file access -------------------------------------------------------

const std::vector<std::string>& BundleResourceMgr::ZKRemoteServices::GetAllCdnURL() {
    if (_remoteHost) return *_remoteHost;
    const std::string platform = PackageSystem::PlatformName();
    GateConfig gate = LauncherServices::GetGateConfig();
    std::vector<std::string> hosts;
    hosts.reserve(1 + gate.BackupHotUpdates.size());
    hosts.push_back(Engine::Format("{0}/Bundles/{1}/{2}", gate.HotUpdate, platform, PackageName));
    for (const std::string& host : gate.BackupHotUpdates)
        hosts.push_back(Engine::Format("{0}/Bundles/{1}/{2}", host, platform, PackageName));
    Log::Info("RemoteHostURLs size: {0}", static_cast<int>(hosts.size()));
    _remoteHost = std::move(hosts);
    return *_remoteHost;
}

std::string BundleResourceMgr::ZKRemoteServices::GetRemoteURL(const std::string& fileName, int retryCount) {
    const std::vector<std::string>& hosts = GetAllCdnURL();
    int n = static_cast<int>(hosts.size());
    int i = retryCount < 0 ? 0 : retryCount % n;
    std::string url = hosts[static_cast<size_t>(i)] + "/" + fileName;
    if (retryCount > 0) {
        Engine::Debug::Log(Engine::Format("** 切换CDN: {0}, retry: {1}", url, retryCount));
        if (LauncherServices::TrackGuideEvent)
            LauncherServices::TrackGuideEvent("CDN_SWITCH", Engine::Format("{0}", i), fileName);
    }
    return url;
}

Bundles::BundleOpenResult BundleResourceMgr::FileStreamDecryption::LoadAssetBundle(
    const Bundles::BundleFileInfo& fileInfo) {
    Bundles::BundleOpenResult result;
    result.bundle = Bundles::BundleFile::Open(fileInfo.fileLoadPath, SBundleFileOffset, fileInfo.fileLoadCRC);
    return result;
}

Bundles::BundleOpenResult BundleResourceMgr::FileStreamDecryption::LoadAssetBundleAsync(
    const Bundles::BundleFileInfo& fileInfo) {
    Bundles::BundleOpenResult result;
    result.request = Bundles::BundleOpenRequest::Open(fileInfo.fileLoadPath, SBundleFileOffset, fileInfo.fileLoadCRC);
    return result;
}

std::string BundleResourceMgr::FileStreamDecryption::ReadFileData(const Bundles::BundleFileInfo&) {
    throw std::logic_error("The method or operation is not implemented.");
}

std::string BundleResourceMgr::FileStreamDecryption::ReadFileText(const Bundles::BundleFileInfo&) {
    throw std::logic_error("The method or operation is not implemented.");
}

// ---- Life cycle -----------------------------------------------------------------------------------------------

BundleResourceMgr::BundleResourceMgr() = default;
BundleResourceMgr::~BundleResourceMgr() = default;

int BundleResourceMgr::GetOptimalDownloadThreadCount() {
    switch (Engine::Network::InternetReachability()) {
        case Engine::NetworkReachability::ReachableViaLocalAreaNetwork:
            return 4;
        case Engine::NetworkReachability::ReachableViaCarrierDataNetwork:
            return 3;
        default:
            return 1;
    }
}

void BundleResourceMgr::Awake() {
    FrameworkManagerBase::Awake();
    _downloadDynamicResMaxThread = GetOptimalDownloadThreadCount();
}

void BundleResourceMgr::Start() {
    _assetBundleMode = Engine::Application::IsEditor() ? RequireBaseMgr()->EnableBundleMode : true;
}

void BundleResourceMgr::OnUpdate(float, float) {}

void BundleResourceMgr::Shutdown() { DeInit(); }

void BundleResourceMgr::OnDestroy() {
    // Detached loads and downloads end with this manager.
    _cancellation.Cancel();
}

bool BundleResourceMgr::Alive(const std::weak_ptr<Engine::Object>& self) {
    auto locked = self.lock();
    return locked && !locked->IsDestroyed();
}

// ---- Start-up, packages and manifests -------------------------------------------------------------------------

void BundleResourceMgr::CheckCacheVersion() {
    IGameVersionService& versions = RequireVersionService();
    const VersionCode inApp = versions.InAppVersion();
    std::optional<ZK::FW::SimpleRawFileAccess::Bytes> bytes =
        ZK::FW::SimpleRawFileAccess::ReadFromPersistentDataPath(IGameVersionService::SPkgVersionFilePath);
    if (!bytes || bytes->empty() || std::string(bytes->begin(), bytes->end()) != inApp.ToString()) {
        versions.FlushPkgVersion(inApp);
        versions.FlushLocalVersion(inApp);
    }
}

Engine::Task<bool> BundleResourceMgr::Init(EVerifyLevel verifyLevel) {
    CheckCacheVersion();
    PackageSystem::Initialize();
    PackageSystem::SetForceSyncLoadBundle(true);
    _cancellation = Engine::CancellationTokenSource();
    Engine::Task<bool> init = _InitResource(verifyLevel, RequireVersionService().LocalVersion().ToString());
    bool ready = co_await init;
    co_return ready;
}

Engine::Task<bool> BundleResourceMgr::_InitResource(EVerifyLevel verifyLevel, std::string version) {
    PlayMode mode = PlayMode::OfflinePlayMode;
    if (!_assetBundleMode)
        mode = PlayMode::EditorSimulateMode;
    else if (RequireBaseMgr()->EnableHotUpdate)
        mode = PlayMode::HostPlayMode;
    std::weak_ptr<Engine::Object> self = weak_from_this();

    Engine::Task<ResourcePackagePtr> initMain = InitPackage(SDefaultPackage, verifyLevel, mode, version);
    ResourcePackagePtr mainPackage = co_await initMain;
    if (!Alive(self)) throw OperationCanceledException();
    _package = mainPackage;
    if (!_package) co_return false;
    Engine::Task<ResourcePackagePtr> initVideo = InitPackage(SVideoPackage, verifyLevel, mode, version);
    ResourcePackagePtr videoPackage = co_await initVideo;
    if (!Alive(self)) throw OperationCanceledException();
    _videoPackage = videoPackage;
    co_return _videoPackage != nullptr;
}

Bundles::InitializeParameters BundleResourceMgr::CreateInitParameters(const std::string& packageName,
                                                                      EVerifyLevel verifyLevel, PlayMode playMode) {
    using Bundles::FileSystemParameters;
    const bool isMain = packageName == SDefaultPackage;
    const bool isVideo = packageName == SVideoPackage;
    std::shared_ptr<Bundles::IBundleFileOpener> opener;
    if (isMain) opener = std::make_shared<FileStreamDecryption>();

    Bundles::InitializeParameters parameters;
    switch (playMode) {
        case PlayMode::EditorSimulateMode:
            parameters = Bundles::InitializeParameters::EditorSimulateMode(
                FileSystemParameters::CreateDefaultEditorFileSystemParameters(
                    PackageSystem::SimulateBuildRoot(packageName)));
            break;
        case PlayMode::OfflinePlayMode: {
            FileSystemParameters buildin = FileSystemParameters::CreateDefaultBuildinFileSystemParameters(opener);
            if (isVideo) buildin.AddParameter(Bundles::kOptionAppendFileExtension, true);
            parameters = Bundles::InitializeParameters::OfflinePlayMode(std::move(buildin));
            break;
        }
        case PlayMode::HostPlayMode: {
            FileSystemParameters cache = FileSystemParameters::CreateDefaultCacheFileSystemParameters(
                std::make_shared<ZKRemoteServices>(packageName), opener);
            FileSystemParameters buildin = FileSystemParameters::CreateDefaultBuildinFileSystemParameters(opener);
            if (isVideo) {
                buildin.AddParameter(Bundles::kOptionAppendFileExtension, true);
                cache.AddParameter(Bundles::kOptionAppendFileExtension, true);
            }
            buildin.AddParameter(Bundles::kOptionCopyBuildinPackageManifest, true);
            parameters = Bundles::InitializeParameters::HostPlayMode(std::move(buildin), std::move(cache));
            break;
        }
        default:
            throw std::invalid_argument(Engine::Format("Invalid play mode: {0}", PlayModeName(playMode)));
    }
    // The cache checks its files at this level when the package starts, and drops those that fail.
    parameters.verifyLevel = ToPackageLevel(verifyLevel);
    parameters.retryDelay = DownloadRetryDelay;
    return parameters;
}

Engine::Task<BundleResourceMgr::ResourcePackagePtr> BundleResourceMgr::InitPackage(std::string packageName,
                                                                                   EVerifyLevel verifyLevel,
                                                                                   PlayMode playMode,
                                                                                   std::string version) {
    std::weak_ptr<Engine::Object> self = weak_from_this();
    const uint64_t generation = _packageSystemGeneration;
    ResourcePackagePtr package = PackageSystem::CreatePackage(packageName);
    if (packageName == SDefaultPackage) PackageSystem::SetDefaultPackage(package);
    auto initialization = package->InitializeAsync(CreateInitParameters(packageName, verifyLevel, playMode));
    co_await WaitDone(initialization);
    if (initialization->Status() != Bundles::EOperationStatus::Succeeded) {
        Engine::Debug::LogError("InitPackage failed: " + initialization->Error() + " " + initialization->TypeName());
        co_return nullptr;
    }

    // The loop ends on success, or when this start of the package system is over (DeInit, the manager or the
    // player gone).
    auto ended = [&] {
        return !Alive(self) || _packageSystemGeneration != generation ||
               PackageSystem::GetPackage(packageName) != package || Engine::Player::Current() == nullptr;
    };
    const int silentRetryLimit = 2;
    int tryCount = 0;
    while (true) {
        ++tryCount;
        auto update = package->UpdatePackageManifestAsync(version, kTimeoutSeconds);
        co_await WaitDone(update);
        if (ended()) co_return nullptr;
        if (update->Status() == Bundles::EOperationStatus::Succeeded) break;
        const std::string error = update->Error();
        if (tryCount <= silentRetryLimit) {
            Engine::Debug::Log(Engine::Format("UpdatePackageManifestAsync failed (try {0}): {1} - Retrying silently...",
                                              tryCount, error));
            auto wait = Engine::Delay(3);
            co_await wait;
            if (ended()) co_return nullptr;
            continue;
        }
        tryCount = 0;
        Engine::Debug::LogError("UpdatePackageManifestAsync failed: " + error + " AlertRetry...");
        if (std::shared_ptr<IHotUpdateView> view = _hotUpdateView) {
            Engine::Task<bool> alert = view->AlertRetry(
                LauncherServices::Tip("tips_download_manifest_failed", "Download resource manifest failed") + " : " +
                error + ".");
            co_await alert;
            if (ended()) co_return nullptr;
        }
        Engine::Task<> clear = ClearCorruptedManifestFiles(package, version);
        co_await clear;
        auto wait = Engine::Delay(3);
        co_await wait;
        if (ended()) co_return nullptr;
    }
    co_return package;
}

Engine::Task<> BundleResourceMgr::ClearCorruptedManifestFiles(ResourcePackagePtr package, std::string version) {
    try {
        auto clear = package->ClearCacheFilesAsync(Bundles::EFileClearMode::ClearManifestFilesOfVersion, version);
        co_await WaitDone(clear);
        if (clear->Status() == Bundles::EOperationStatus::Succeeded)
            Engine::Debug::Log("Successfully cleared corrupted manifest and hash files for version: " + version);
        else
            Engine::Debug::LogWarning("Failed to clear specific version manifest files: " + clear->Error());
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception& e) {
        Engine::Debug::LogWarning(std::string("Exception during clearing specific version manifest files: ") +
                                  e.what());
    }
}

void BundleResourceMgr::DeInit() {
    Engine::Debug::Log("BundleResourceMgr DeInit.");
    AbortLoadingTask();
    AbortDownloadingTask();
    ++_packageSystemGeneration;
    PackageSystem::Destroy();
    _package = nullptr;
    _videoPackage = nullptr;
}

std::string BundleResourceMgr::GetResRootInPersistentDataPath() const {
    return (std::filesystem::path(Engine::Application::PersistentDataPath()) / SBundleResRoot /
            PackageSystem::PlatformName())
        .string();
}

std::shared_ptr<Engine::WebRequest> BundleResourceMgr::CreateWebRequest(const std::string& url) const {
    return Engine::WebRequest::Get(url);
}

void BundleResourceMgr::FixCacheFile(bool) {}

// ---- Loads and handle bookkeeping -----------------------------------------------------------------------------

Engine::Object* BundleResourceMgr::AssetOfType(const Bundles::AssetHandle& handle, const Engine::Type* assetType) {
    Engine::Object* asset = handle.AssetObject();
    if (!asset || Engine::IsNull(asset)) return nullptr;
    if (assetType && !assetType->IsInstanceOfType(asset)) return nullptr;
    return asset;
}

std::shared_ptr<Engine::Object> BundleResourceMgr::LoadAsset(const Engine::Type* assetType,
                                                             const std::string& assetPath) {
    return LoadAssetSyncImpl(assetType, assetPath, "同步接口不能加载未下载的动态资源: ");
}

std::shared_ptr<Engine::Object> BundleResourceMgr::LoadAssetOfType(const Engine::Type* assetType,
                                                                   const std::string& assetPath) {
    return LoadAssetSyncImpl(assetType, assetPath, "同步接口不能加载动态资源: ");
}

std::shared_ptr<Engine::Object> BundleResourceMgr::LoadAssetSyncImpl(const Engine::Type* assetType,
                                                                     const std::string& assetPath,
                                                                     const char* dynamicResError) {
    if (assetPath.find("DynamicRes") != std::string::npos && IsNeedDownloadFromRemote(assetPath))
        Engine::Debug::LogError(dynamicResError + assetPath);
    if (!_package) {
        Engine::Debug::LogError("LoadAsset before Init: " + assetPath);
        return nullptr;
    }
    std::shared_ptr<Bundles::AssetHandle> handle = _package->LoadAssetSync(assetPath, assetType);
    Engine::Object* asset = AssetOfType(*handle, assetType);
    if (!asset) {
        // Nothing to record: the handle goes at once, with whatever it loaded.
        handle->Release();
        _package->TryUnloadUnusedAsset(handle->GetAssetInfo());
        return nullptr;
    }
    AddAssetHandle(asset, handle);
    return Shared(asset);
}

Engine::Task<std::shared_ptr<Engine::Object>> BundleResourceMgr::LoadAssetAsyncOfType(const Engine::Type* assetType,
                                                                                      std::string path) {
    ResourcePackagePtr package = _package;
    if (!package) {
        Engine::Debug::LogError("LoadAssetAsync before Init: " + path);
        co_return nullptr;
    }
    std::weak_ptr<Engine::Object> self = weak_from_this();
    std::shared_ptr<Bundles::AssetHandle> handle = package->LoadAssetAsync(path, assetType, 0);
    co_await WaitDone(handle);
    Engine::Object* asset = AssetOfType(*handle, assetType);
    if (!asset || !Alive(self)) {
        handle->Release();
        package->TryUnloadUnusedAsset(handle->GetAssetInfo());
        co_return nullptr;
    }
    AddAssetHandle(asset, handle);
    co_return Shared(asset);
}

void BundleResourceMgr::LoadAssetAsync(const Engine::Type* assetType, const std::string& assetPath,
                                       const ZK::FW::LoadAssetCallbacks& loadAssetCallbacks, std::any userData) {
    LoadAssetRoutine(assetType, assetPath, loadAssetCallbacks, std::move(userData)).Forget();
}

Engine::Task<> BundleResourceMgr::LoadAssetRoutine(const Engine::Type* assetType, std::string assetPath,
                                                   ZK::FW::LoadAssetCallbacks callbacks, std::any userData) {
    const double begin = Engine::Time::CurrentTime();
    ResourcePackagePtr package = _package;
    if (!package) {
        Engine::Debug::LogError("LoadAssetAsync before Init: " + assetPath);
        if (callbacks.LoadAssetFailureCallback())
            callbacks.LoadAssetFailureCallback()(assetPath, "package is null", userData);
        co_return;
    }
    std::weak_ptr<Engine::Object> self = weak_from_this();
    std::shared_ptr<Bundles::AssetHandle> handle = package->LoadAssetAsync(assetPath, assetType, 0);
    CancellationToken token = _cancellation.Token();
    co_await WaitDone(handle);

    if (token.IsCancellationRequested() || !Alive(self)) {
        Log::Info("_LoadAssetAsync canceled: " + assetPath);
        if (handle->IsValid()) {
            handle->Release();
            package->TryUnloadUnusedAsset(handle->GetAssetInfo());
        }
        co_return;
    }
    if (Engine::Object* asset = AssetOfType(*handle, assetType)) {
        AddAssetHandle(asset, handle);
        if (callbacks.LoadAssetSuccessCallback())
            callbacks.LoadAssetSuccessCallback()(assetPath, Shared(asset),
                                                 static_cast<float>(Engine::Time::CurrentTime() - begin), userData);
        co_return;
    }
    std::string error = handle->Error();
    if (error.empty() && handle->AssetObject() && assetType)
        error = "the asset " + assetPath + " is not a " + assetType->FullName();
    handle->Release();
    package->TryUnloadUnusedAsset(handle->GetAssetInfo());
    if (callbacks.LoadAssetFailureCallback()) callbacks.LoadAssetFailureCallback()(assetPath, error, userData);
}

void BundleResourceMgr::AddAssetHandle(Engine::Object* assetObj, const std::shared_ptr<Bundles::AssetHandle>& handle) {
    if (!assetObj || !handle) {
        Engine::Debug::LogError("AddAssetHandle null data");
        return;
    }
    AssetRecord& record = _loadedAssetHandles[assetObj->GetInstanceID()];
    record.asset = assetObj->weak_from_this();
    for (auto& h : record.handles) {
        if (h == handle) {
            Log::Error("AddAssetHandle 重复添加相同handle: {0}", handle->ToString());
            return;
        }
    }
    record.handles.push_back(handle);
}

void BundleResourceMgr::UnloadAsset(Engine::Object* asset) { RemoveAndReleaseAssetHandle(asset); }

int BundleResourceMgr::RemoveAndReleaseAssetHandle(Engine::Object* assetObject) {
    if (!assetObject) {
        Log::Error("RemoveAndReleaseAssetHandle assetObject is null");
        return -1;
    }
    auto it = _loadedAssetHandles.find(assetObject->GetInstanceID());
    if (it == _loadedAssetHandles.end()) {
        Log::Error("RemoveAndReleaseAssetHandle {0} 没有加载记录, {1}", assetObject->Name(), assetObject->ToString());
        return -2;
    }
    AssetRecord& record = it->second;
    if (record.handles.empty()) {
        Log::Error("RemoveAndReleaseAssetHandle {0} 已经被清空, {1}", assetObject->Name(), assetObject->ToString());
        return -3;
    }
    std::shared_ptr<Bundles::AssetHandle> handle = record.handles.front();
    record.handles.erase(record.handles.begin());
    if (record.handles.empty()) _loadedAssetHandles.erase(it);
    if (assetObject->IsDestroyed()) {
        // Destroyed (by its package going, or by someone else): it counts as null, and its load is still let go
        // so that the record does not outlive it.
        Log::Error("RemoveAndReleaseAssetHandle assetObject is null");
        handle->Release();
        return -1;
    }
    if (handle->IsValid()) {
        handle->Release();
        if (_package) _package->TryUnloadUnusedAsset(handle->GetAssetInfo());
    } else {
        Log::Error("RemoveAndReleaseAssetHandle handle is InValid!! " + assetObject->Name());
    }
    return 0;
}

Engine::Task<std::optional<std::string>> BundleResourceMgr::LoadVideoAsync(std::string videoPath) {
    ResourcePackagePtr package = _videoPackage;
    if (!package) {
        Engine::Debug::LogError("LoadVideoAsync before Init: " + videoPath);
        co_return std::nullopt;
    }
    std::weak_ptr<Engine::Object> self = weak_from_this();
    std::shared_ptr<Bundles::RawFileHandle> handle = package->LoadRawFileAsync(videoPath, 0);
    CancellationToken token = _cancellation.Token();
    co_await WaitDone(handle);
    if (token.IsCancellationRequested() || !Alive(self)) {
        Log::Info("LoadVideo canceled. " + videoPath);
        if (handle->IsValid()) handle->Release();
        co_return std::nullopt;
    }
    if (handle->Status() == Bundles::EOperationStatus::Succeeded) {
        AddVideoHandle(videoPath, handle);
        co_return handle->GetRawFilePath();
    }
    handle->Release();
    co_return std::nullopt;
}

void BundleResourceMgr::AddVideoHandle(const std::string& videoPath,
                                       const std::shared_ptr<Bundles::RawFileHandle>& handle) {
    if (videoPath.empty() || !handle) {
        Engine::Debug::LogError("AddVideoHandle null data");
        return;
    }
    auto& handles = _loadedVideoHandles[videoPath];
    for (auto& h : handles) {
        if (h == handle) {
            Log::Error("AddVideoHandle 重复添加相同handle, path==" + videoPath);
            return;
        }
    }
    handles.push_back(handle);
}

void BundleResourceMgr::UnloadVideo(const std::string& videoPath) {
    if (videoPath.empty()) {
        Log::Error("UnloadVideo videoPath is null");
        return;
    }
    auto it = _loadedVideoHandles.find(videoPath);
    if (it == _loadedVideoHandles.end()) {
        Log::Error("UnloadVideo " + videoPath + " 没有加载记录");
        return;
    }
    if (it->second.empty()) {
        Log::Error("UnloadVideo " + videoPath + " 已经被清空");
        return;
    }
    std::shared_ptr<Bundles::RawFileHandle> handle = it->second.front();
    it->second.erase(it->second.begin());
    if (it->second.empty()) _loadedVideoHandles.erase(it);
    if (handle->IsValid()) {
        handle->Release();
        if (_videoPackage) _videoPackage->TryUnloadUnusedAsset(handle->GetAssetInfo());
    } else {
        Log::Error("UnloadVideo " + videoPath + " handle is InValid!!");
    }
}

void BundleResourceMgr::LoadSceneAsync(const std::string& assetPath,
                                       const ZK::FW::LoadSceneCallbacks& loadSceneCallbacks, std::any userData) {
    LoadSceneRoutine(assetPath, loadSceneCallbacks, std::move(userData)).Forget();
}

Engine::Task<> BundleResourceMgr::LoadSceneRoutine(std::string assetPath, ZK::FW::LoadSceneCallbacks callbacks,
                                                   std::any userData) {
    const double begin = Engine::Time::CurrentTime();
    ResourcePackagePtr package = _package;
    if (!package) {
        Engine::Debug::LogError("LoadSceneAsync before Init: " + assetPath);
        if (callbacks.LoadSceneFailureCallback()) callbacks.LoadSceneFailureCallback()(assetPath, userData);
        co_return;
    }
    std::weak_ptr<Engine::Object> self = weak_from_this();
    std::shared_ptr<Bundles::SceneHandle> handle =
        package->LoadSceneAsync(assetPath, Engine::LoadSceneMode::Additive, 0);
    CancellationToken token = _cancellation.Token();
    co_await WaitDone(handle);

    if (token.IsCancellationRequested() || !Alive(self)) {
        Log::Info("LoadSceneAsync canceled. " + assetPath);
        if (handle->IsValid()) handle->UnloadAsync();
        // The caller keeps the scene as loading until it hears back: a cancelled load is a failed one.
        if (callbacks.LoadSceneFailureCallback()) callbacks.LoadSceneFailureCallback()(assetPath, userData);
        co_return;
    }
    if (handle->Status() == Bundles::EOperationStatus::Succeeded) {
        AddSceneHandle(assetPath, handle);
        if (callbacks.LoadSceneSuccessCallback())
            callbacks.LoadSceneSuccessCallback()(assetPath, static_cast<float>(Engine::Time::CurrentTime() - begin),
                                                 userData);
        co_return;
    }
    if (callbacks.LoadSceneFailureCallback()) callbacks.LoadSceneFailureCallback()(assetPath, userData);
}

void BundleResourceMgr::AddSceneHandle(const std::string& scenePath,
                                       const std::shared_ptr<Bundles::SceneHandle>& handle) {
    if (scenePath.empty() || !handle) {
        Engine::Debug::LogError("AddSceneHandle null data");
        return;
    }
    auto& handles = _loadedSceneHandles[scenePath];
    // A second load of a path still recorded is recorded after the first, so that each can be unloaded.
    if (!handles.empty()) Log::Error("AddSceneHandle 重复添加相同handle, path==" + scenePath);
    handles.push_back(handle);
}

void BundleResourceMgr::UnloadScene(const std::string& assetPath,
                                    const ZK::FW::UnloadSceneCallbacks& unloadAssetCallbacks, std::any userData) {
    auto it = _loadedSceneHandles.find(assetPath);
    if (it == _loadedSceneHandles.end() || it->second.empty()) {
        Log::Error("UnloadScene 找不到加载记录 " + assetPath);
        if (unloadAssetCallbacks.UnloadSceneFailureCallback())
            unloadAssetCallbacks.UnloadSceneFailureCallback()(assetPath, userData);
        return;
    }
    std::shared_ptr<Bundles::SceneHandle> handle = it->second.front();
    it->second.pop_front();
    if (it->second.empty()) _loadedSceneHandles.erase(it);
    UnloadSceneRoutine(assetPath, std::move(handle), unloadAssetCallbacks, std::move(userData)).Forget();
}

Engine::Task<> BundleResourceMgr::UnloadSceneRoutine(std::string assetPath,
                                                     std::shared_ptr<Bundles::SceneHandle> handle,
                                                     ZK::FW::UnloadSceneCallbacks callbacks, std::any userData) {
    std::weak_ptr<Engine::Object> self = weak_from_this();
    auto unload = handle->UnloadAsync();
    co_await WaitDone(unload);
    if (unload->Status() == Bundles::EOperationStatus::Succeeded) {
        if (callbacks.UnloadSceneSuccessCallback()) callbacks.UnloadSceneSuccessCallback()(assetPath, userData);
        co_return;
    }
    // Still loaded: the record comes back first in line, so that a later unload can try again.
    if (Alive(self) && handle->IsValid()) _loadedSceneHandles[assetPath].push_front(handle);
    if (callbacks.UnloadSceneFailureCallback()) callbacks.UnloadSceneFailureCallback()(assetPath, userData);
}

bool BundleResourceMgr::CheckAssetExists(const std::string& assetPath) {
    if (!_package) return false;
    return _package->GetAssetInfo(assetPath).Error().empty();
}

bool BundleResourceMgr::IsNeedDownloadFromRemote(const std::string& location) {
    if (!_package) return false;
    return _package->IsNeedDownloadFromRemote(location);
}

void BundleResourceMgr::AbortLoadingTask() {
    _cancellation.Cancel();
    _cancellation = Engine::CancellationTokenSource();
}

size_t BundleResourceMgr::LoadedAssetHandleCount() const {
    size_t n = 0;
    for (auto& [id, record] : _loadedAssetHandles) n += record.handles.size();
    return n;
}

size_t BundleResourceMgr::LoadedSceneHandleCount() const {
    size_t n = 0;
    for (auto& [path, handles] : _loadedSceneHandles) n += handles.size();
    return n;
}

size_t BundleResourceMgr::LoadedVideoHandleCount() const {
    size_t n = 0;
    for (auto& [path, handles] : _loadedVideoHandles) n += handles.size();
    return n;
}

// ---- Dynamic resources, pre-download, background download and cache ---------------------------------------------

Engine::Task<std::string> BundleResourceMgr::DownloadNonUrgentRes(
    std::optional<std::string> dynamicResVersion, std::optional<std::string> backGroundUpdateVersion,
    std::optional<std::vector<std::string>> preDownloadVersion) {
    (void)dynamicResVersion;
    std::weak_ptr<Engine::Object> self = weak_from_this();
    try {
        Engine::Task<std::string> dynamicRes = DownloadDynamicResAsync();
        co_await dynamicRes;
        if (!Alive(self)) throw OperationCanceledException();
        std::vector<ResourcePackagePtr> packages{_package, _videoPackage};
        if (backGroundUpdateVersion) {
            const double begin = Engine::Time::RealtimeSinceStartupAsDouble();
            NativeLog("HotUpdateInBackGround begin");
            Engine::Task<> download = PreDownloadVersionAsync(packages, {*backGroundUpdateVersion});
            co_await download;
            NativeLog(Engine::Format("HotUpdateInBackGround end, use time:{0} seconds.",
                                     static_cast<float>(Engine::Time::RealtimeSinceStartupAsDouble() - begin)));
            // Stored at once: the next launch reads it, whatever happens to this one.
            Norvane::Util::SetPlayerData(IGameVersionService::BackGroundUpdateVersionKey, *backGroundUpdateVersion);
            Norvane::Util::FlushPlayerData();
        }
        if (preDownloadVersion) {
            const double begin = Engine::Time::RealtimeSinceStartupAsDouble();
            NativeLog("PreDownload begin");
            Engine::Task<> download = PreDownloadVersionAsync(packages, *preDownloadVersion);
            co_await download;
            NativeLog(Engine::Format("PreDownload end, use time:{0} seconds.",
                                     static_cast<float>(Engine::Time::RealtimeSinceStartupAsDouble() - begin)));
        }
        co_return "complete.";
    } catch (const OperationCanceledException& e) {
        co_return Engine::Format("DownloadNonUrgentRes Operation Canceled. {0}",
                                 std::string("OperationCanceledException: ") + e.what());
    }
}

Engine::Task<std::string> BundleResourceMgr::DownloadDynamicResAsync() {
    if (!_package) co_return "package is null";
    std::weak_ptr<Engine::Object> self = weak_from_this();
    CancellationToken token = _cancellation.Token();
    _dynamicResDownloader =
        _package->CreateResourceDownloader(_downloadDynamicResMaxThread, kTriesPerFile, kTimeoutSeconds);
    if (_videoPackage) {
        _dynamicResVideoDownloader =
            _videoPackage->CreateResourceDownloader(_downloadDynamicResMaxThread, kTriesPerFile, kTimeoutSeconds);
    } else {
        _dynamicResVideoDownloader = nullptr;
        Engine::Debug::Log(std::string("DownloadDynamicResAsync: no package \"") + SVideoPackage + "\", skipped.");
    }
    std::shared_ptr<Bundles::ResourceDownloader> mainDownloader = _dynamicResDownloader;
    std::shared_ptr<Bundles::ResourceDownloader> videoDownloader = _dynamicResVideoDownloader;

    struct ParseState {
        std::vector<std::string> names;
        std::atomic<bool> done{false};
    };
    auto state = std::make_shared<ParseState>();
    std::shared_ptr<Engine::TextAsset> priority = LoadAsset<Engine::TextAsset>(SDynamicResPriorityPath);
    std::string text;
    if (priority) {
        text = priority->text();
        RemoveAndReleaseAssetHandle(priority.get());
    }
    if (!text.empty()) {
        Engine::Player::Current()->GetThreadPool().Queue([state, text = std::move(text)] {
            try {
                size_t start = 0;
                while (start <= text.size()) {
                    size_t end = text.find('\n', start);
                    if (end == std::string::npos) end = text.size();
                    size_t stop = end;
                    if (stop > start && text[stop - 1] == '\r') --stop;
                    if (stop > start) state->names.emplace_back(text, start, stop - start);
                    start = end + 1;
                }
            } catch (...) {
                Engine::Debug::LogError("Parse DynamicResPriority.txt failed.");
            }
            state->done.store(true, std::memory_order_release);
        });
    } else {
        state->done.store(true, std::memory_order_release);
    }
    auto wait = Engine::WaitUntil([state] { return state->done.load(std::memory_order_acquire); }, token);
    co_await wait;
    if (!Alive(self)) throw OperationCanceledException();

    mainDownloader->MoveToFront(state->names);
    if (_highPriorityAssetsPendingList.Count() > 0) {
        // Oldest request first, so that the newest ends in front of all.
        for (auto* node = _highPriorityAssetsPendingList.Last(); node; node = node->Previous())
            IncreaseDownloadPriority(node->Value());
        _highPriorityAssetsPendingList.Clear();
    }
    mainDownloader->Begin();
    co_await WaitDone(mainDownloader, token);
    if (videoDownloader) {
        videoDownloader->Begin();
        co_await WaitDone(videoDownloader, token);
    }
    co_return "complete.";
}

void BundleResourceMgr::EnsureHaveAssets(const std::string& assetPath) {
    if (!_package || !IsNeedDownloadFromRemote(assetPath)) return;
    if (_dynamicResDownloader)
        IncreaseDownloadPriority(assetPath);
    else
        _highPriorityAssetsPendingList.AddFirst(assetPath);
}

void BundleResourceMgr::IncreaseDownloadPriority(const std::string& assetPath) {
    if (!_dynamicResDownloader) return;
    if (_dynamicResDownloader->IsDone()) {
        Engine::Debug::LogError("EnsureHaveAssets downloader is already done : " + assetPath + " ");
        return;
    }
    if (!_package) return;
    if (std::optional<std::vector<std::string>> names = _package->GetBundleNamesOfLocation(assetPath))
        _dynamicResDownloader->MoveToFront(*names);
}

void BundleResourceMgr::AbortDownloadingTask() {
    if (_dynamicResDownloader) {
        _dynamicResDownloader->Cancel();
        _dynamicResDownloader = nullptr;
    }
    if (_dynamicResVideoDownloader) {
        _dynamicResVideoDownloader->Cancel();
        _dynamicResVideoDownloader = nullptr;
    }
    _highPriorityAssetsPendingList.Clear();
}

Engine::Task<> BundleResourceMgr::PreDownloadVersionAsync(std::vector<ResourcePackagePtr> packages,
                                                          std::vector<std::string> versions) {
    CancellationToken token = _cancellation.Token();
    const int maxThread = _downloadPreVersionMaxThread;
    const char* names[] = {SDefaultPackage, SVideoPackage};
    for (size_t p = 0; p < packages.size(); ++p) {
        ResourcePackagePtr package = packages[p];
        if (!package) {
            Engine::Debug::Log(std::string("PreDownload: no package \"") + (p < 2 ? names[p] : "?") + "\", skipped.");
            continue;
        }
        for (const std::string& version : versions) {
            int tryCount = 0;
            while (true) {
                ++tryCount;
                auto content = package->PreDownloadContentAsync(version, kTimeoutSeconds);
                co_await WaitDone(content, token);
                if (content->Status() != Bundles::EOperationStatus::Succeeded) {
                    Norvane::Log::Error("PreDownload package {0} Version {1} Manifest(try times:{2}) failed: {3}",
                                        package->PackageName(), version, tryCount, content->Error());
                    auto wait = Engine::Delay(10, token);
                    co_await wait;
                    continue;
                }
                auto downloader = content->CreateResourceDownloader(maxThread, kTriesPerFile, kTimeoutSeconds);
                downloader->Begin();
                co_await WaitDone(downloader, token);
                if (downloader->Status() != Bundles::EOperationStatus::Succeeded) {
                    Norvane::Log::Error("PreDownload package {0} Version {1}(try times:{2}) failed: {3}",
                                        package->PackageName(), version, tryCount, downloader->Error());
                    auto wait = Engine::Delay(10, token);
                    co_await wait;
                    continue;
                }
                break;
            }
        }
    }
}

Engine::Task<std::string> BundleResourceMgr::ClearExpiredCacheFileAsync() {
    CancellationToken token = _cancellation.Token();
    std::vector<ResourcePackagePtr> packages{_package, _videoPackage};
    try {
        for (const ResourcePackagePtr& package : packages) {
            if (!package) continue;
            Engine::Debug::Log(Engine::Format("Clear expired file in package: {0}", package->PackageName()));
            auto manifests = package->ClearCacheFilesAsync(Bundles::EFileClearMode::ClearUnusedManifestFiles);
            co_await WaitDone(manifests, token);
            auto bundles = package->ClearCacheFilesAsync(Bundles::EFileClearMode::ClearUnusedBundleFiles);
            co_await WaitDone(bundles, token);
        }
        co_return "complete.";
    } catch (const OperationCanceledException&) {
        co_return "canceled";
    }
}

}  // namespace ZK::Game
