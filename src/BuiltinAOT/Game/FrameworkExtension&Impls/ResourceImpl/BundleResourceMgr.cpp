// BundleResourceMgr: content-network addresses, life cycle, start-up, packages and manifests.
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
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgrSupport.h"

namespace ZK::Game {

using namespace BundleResourceMgrDetail;

// ---- Content-network addresses and bundle file access -------------------------------------------------------

const std::vector<std::string>& BundleResourceMgr::ZKRemoteServices::GetAllCdnURL() {
    // The list is built on the first call and then handed out as it is, so a gate configuration
    // that changes later is not seen by this instance. CreateInitParameters makes a new instance
    // for each host-mode start of a package, and that is when new hosts are picked up.
    if (_remoteHost) return *_remoteHost;
    const std::string platform = PackageSystem::PlatformName();
    GateConfig gate = LauncherServices::GetGateConfig();
    std::vector<std::string> hosts;
    hosts.reserve(1 + gate.BackupHotUpdates.size());
    // The main host is added without any condition, so the list has at least one entry even when
    // there are no backups. GetRemoteURL relies on this: it takes a remainder by the size of the
    // list.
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
    // Retries walk round the hosts. With three hosts, retry counts 0, 1, 2, 3 give hosts 0, 1, 2,
    // 0. A negative count is treated as the first try.
    int i = retryCount < 0 ? 0 : retryCount % n;
    std::string url = hosts[static_cast<size_t>(i)] + "/" + fileName;
    if (retryCount > 0) {
        Engine::Debug::Log(Engine::Format("** 切换CDN: {0}, retry: {1}", url, retryCount));
        // The tracking hook is optional and is tested before the call. It gets the index of the
        // chosen host, not the retry count: retry 4 with three hosts reports "1".
        if (LauncherServices::TrackGuideEvent)
            LauncherServices::TrackGuideEvent("CDN_SWITCH", Engine::Format("{0}", i), fileName);
    }
    return url;
}

Bundles::BundleOpenResult BundleResourceMgr::FileStreamDecryption::LoadAssetBundle(
    const Bundles::BundleFileInfo& fileInfo) {
    Bundles::BundleOpenResult result;
    // Byte 0 of the bundle is byte 123 of the file, so the offset must match the prefix the files
    // were built with. Only the bundle member is filled here; the async variant fills only the
    // request member.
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

// The default branch covers the state without network and any value not named here, so the answer
// is at least 1 and can be passed to a downloader as it is.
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
    // Replaces the field's initial 6. The network is looked at here, and DownloadDynamicResAsync
    // later passes the stored number to both of its downloaders.
    _downloadDynamicResMaxThread = GetOptimalDownloadThreadCount();
}

void BundleResourceMgr::Start() {
    // _InitResource chooses the play mode from this flag, so Start has to run before Init. With
    // the flag still at its initial false, even a player would be started in the editor's simulate
    // mode.
    _assetBundleMode = Engine::Application::IsEditor() ? RequireBaseMgr()->EnableBundleMode : true;
}

void BundleResourceMgr::OnUpdate(float, float) {}

void BundleResourceMgr::Shutdown() { DeInit(); }

void BundleResourceMgr::OnDestroy() {
    // Detached loads and downloads end with this manager.
    _cancellation.Cancel();
}

// Static and given a weak pointer, so that a resumed coroutine can ask without touching a manager
// that may be gone. The lock tells whether the object still exists in memory; IsDestroyed covers
// one that was destroyed while somebody still holds a pointer to it.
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
    // The file's bytes are compared with the version text exactly. Even a trailing line break
    // counts as another version and resets both files.
    if (!bytes || bytes->empty() || std::string(bytes->begin(), bytes->end()) != inApp.ToString()) {
        versions.FlushPkgVersion(inApp);
        versions.FlushLocalVersion(inApp);
    }
}

Engine::Task<bool> BundleResourceMgr::Init(EVerifyLevel verifyLevel) {
    // Must come before LocalVersion is read below: after an app update it resets the stored local
    // version, and both packages then start from the shipped version and not from the one an
    // earlier app left behind.
    CheckCacheVersion();
    PackageSystem::Initialize();
    PackageSystem::SetForceSyncLoadBundle(true);
    // A new source for this start, so that tokens taken from now on are not affected by a
    // cancellation made before it.
    _cancellation = Engine::CancellationTokenSource();
    Engine::Task<bool> init = _InitResource(verifyLevel, RequireVersionService().LocalVersion().ToString());
    bool ready = co_await init;
    co_return ready;
}

Engine::Task<bool> BundleResourceMgr::_InitResource(EVerifyLevel verifyLevel, std::string version) {
    // Without bundle mode the simulate mode wins, whatever EnableHotUpdate says. In bundle mode
    // that switch decides between the app package alone (offline) and the app package plus the
    // downloaded cache (host).
    PlayMode mode = PlayMode::OfflinePlayMode;
    if (!_assetBundleMode)
        mode = PlayMode::EditorSimulateMode;
    else if (RequireBaseMgr()->EnableHotUpdate)
        mode = PlayMode::HostPlayMode;
    std::weak_ptr<Engine::Object> self = weak_from_this();

    // The packages start one after the other, and "video" is not tried when "main" fails. When
    // only "video" fails the answer is false as well, but _package stays set.
    Engine::Task<ResourcePackagePtr> initMain = InitPackage(SDefaultPackage, verifyLevel, mode, version);
    ResourcePackagePtr mainPackage = co_await initMain;
    // A manager that died during the wait ends the routine with an exception before any member is
    // written. Returning false would look like an ordinary failed start.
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
    // Stays null for every package but "main", because only the files of "main" carry the prefix
    // that the opener skips.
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
    // Taken before the first wait. DeInit raises the counter, so a loop started at generation 0
    // sees 1 after a DeInit and stops, even if a new start is already running.
    const uint64_t generation = _packageSystemGeneration;
    ResourcePackagePtr package = PackageSystem::CreatePackage(packageName);
    if (packageName == SDefaultPackage) PackageSystem::SetDefaultPackage(package);
    auto initialization = package->InitializeAsync(CreateInitParameters(packageName, verifyLevel, playMode));
    co_await *initialization;
    // A failed initialization is not retried. The null answer makes _InitResource report false;
    // only the manifest update below is repeated.
    if (initialization->Status() != Bundles::EOperationStatus::Succeeded) {
        Engine::Debug::LogError("InitPackage failed: " + initialization->Error() + " " + initialization->TypeName());
        co_return nullptr;
    }

    // The loop ends on success, or when this start of the package system is over (DeInit, the manager or the
    // player gone).
    auto ended = [&] {
        // Alive has to be tested first: the short circuit keeps the counter, a member, from being
        // read on a manager that is gone. The comparison by package name also catches a package
        // that was removed or replaced by another of the same name.
        return !Alive(self) || _packageSystemGeneration != generation ||
               PackageSystem::GetPackage(packageName) != package || Engine::Player::Current() == nullptr;
    };
    const int silentRetryLimit = 2;
    int tryCount = 0;
    while (true) {
        ++tryCount;
        auto update = package->UpdatePackageManifestAsync(version, kTimeoutSeconds);
        co_await *update;
        if (ended()) co_return nullptr;
        if (update->Status() == Bundles::EOperationStatus::Succeeded) break;
        const std::string error = update->Error();
        // Tries 1 and 2 fail quietly, each followed by a wait of 3 seconds; the failure of try 3
        // goes on to the alert.
        if (tryCount <= silentRetryLimit) {
            if (Engine::Debug::Passes(Engine::LogType::Log))
                Engine::Debug::Log(Engine::Format(
                    "UpdatePackageManifestAsync failed (try {0}): {1} - Retrying silently...", tryCount, error));
            auto wait = Engine::Delay(3);
            co_await wait;
            if (ended()) co_return nullptr;
            continue;
        }
        // Starts a new round, so the next alert again comes only after two more silent failures.
        tryCount = 0;
        Engine::Debug::LogError("UpdatePackageManifestAsync failed: " + error + " AlertRetry...");
        // The local copy keeps the view alive while the alert is open, even if SetHotUpdateView
        // replaces it meanwhile. Without a view the loop simply goes on with the clean-up and the
        // wait.
        if (std::shared_ptr<IHotUpdateView> view = _hotUpdateView) {
            Engine::Task<bool> alert = view->AlertRetry(
                LauncherServices::Tip("tips_download_manifest_failed", "Download resource manifest failed") + " : " +
                error + ".");
            co_await alert;
            if (ended()) co_return nullptr;
        }
        // Removes the cached manifest files of this version, so that the next try does not meet
        // the same damaged files again. A failure here is only logged and does not end the loop.
        Engine::Task<> clear = ClearCorruptedManifestFiles(package, version);
        co_await clear;
        auto wait = Engine::Delay(3);
        co_await wait;
        if (ended()) co_return nullptr;
    }
    co_return package;
}

// Works on its own copies of the package and the version and touches no member, so it can finish
// even when the manager goes away during the wait.
Engine::Task<> BundleResourceMgr::ClearCorruptedManifestFiles(ResourcePackagePtr package, std::string version) {
    try {
        auto clear = package->ClearCacheFilesAsync(Bundles::EFileClearMode::ClearManifestFilesOfVersion, version);
        co_await *clear;
        if (clear->Status() == Bundles::EOperationStatus::Succeeded)
            Engine::Debug::Log("Successfully cleared corrupted manifest and hash files for version: " + version);
        else
            Engine::Debug::LogWarning("Failed to clear specific version manifest files: " + clear->Error());
    } catch (const OperationCanceledException&) {
        // Handled ahead of the general handler, so that a cancellation reaches the caller and is
        // not turned into a warning.
        throw;
    } catch (const std::exception& e) {
        Engine::Debug::LogWarning(std::string("Exception during clearing specific version manifest files: ") +
                                  e.what());
    }
}

// The order matters: loads and downloads are stopped while their packages still exist, the counter
// is raised so that waiting manifest loops end, and only then is the package system destroyed.
// With the pointers cleared, later download requests return early until the next Init.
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

}  // namespace ZK::Game
