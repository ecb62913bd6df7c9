/*
 * Runs the hot-update steps on the two packages of the bundle resource manager. The version check
 * finds the remote version, the manifest step uses it unless given another, and the file step then
 * downloads for both packages at once. The default package is required and its absence throws,
 * while a missing video package is skipped. Failed operations come back as text in ErrMsg, which
 * stays unset on success. The view is optional, so each use tests it first.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/BundleHotUpdateService.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/HotUpdateService/PanelHotUpdateView.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"
#include "Engine/Bundles/ResourceDownloader.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/Log.h"

namespace ZK::Game {

using Engine::Bundles::EOperationStatus;
using Engine::Bundles::ResourceDownloader;

namespace {

// Says that the download system and the resource management system do not match. Thrown when the
// entry's manager is not a BundleResourceMgr, and when it is no longer there later on.
constexpr const char* kMismatch = "资源下载系统和资源管理系统不匹配！";


// The bundle resource manager's status text as a result: "complete." is the work finished, a success; any other
// text (a cancellation's) is the failure.
IHotUpdateService::HotUpdateStepResult StatusResult(std::string status) {
    if (status == BundleResourceMgr::SCompleteStatus)
        return IHotUpdateService::HotUpdateStepResult::MakeSucceedResult();
    return IHotUpdateService::HotUpdateStepResult(std::move(status));
}

// The error text of a finished operation; never empty for a failure, so that it cannot read as success.
std::string ErrorOf(const Engine::Bundles::AsyncOperationBase& operation, const char* fallback) {
    return operation.Error().empty() ? std::string(fallback) : operation.Error();
}

}  // namespace

BundleHotUpdateService::BundleHotUpdateService() {
    // The cast gives null both for no manager and for one of another kind. Together with the
    // destroyed test, this means a service can only be constructed over a live bundle manager.
    auto* mgr = dynamic_cast<BundleResourceMgr*>(AOTGameEntry::resourceManager);
    if (!mgr || mgr->IsDestroyed()) throw std::runtime_error(kMismatch);
    _bundleResMgr = mgr;
}

// Null stands for "no such package", whether the name is unknown or the manager has none to give.
// Callers that cannot go on without the package use RequirePackage, which turns null into an
// exception.
std::shared_ptr<Engine::Bundles::ResourcePackage> BundleHotUpdateService::FindPackage(const std::string& name) const {
    BundleResourceMgr& mgr = Manager();
    if (name == BundleResourceMgr::SDefaultPackage) return mgr.Package();
    if (name == BundleResourceMgr::SVideoPackage) return mgr.VideoPackage();
    return nullptr;
}

std::shared_ptr<Engine::Bundles::ResourcePackage> BundleHotUpdateService::RequirePackage(const std::string& name) const {
    auto package = FindPackage(name);
    if (!package) throw std::runtime_error("package not found: " + name);
    return package;
}

BundleResourceMgr& BundleHotUpdateService::Manager() const {
    // The handle is asked again on every use, since the check in the constructor says nothing
    // about the manager's state at a later step.
    BundleResourceMgr* mgr = _bundleResMgr.Get();
    if (!mgr) throw std::runtime_error(kMismatch);
    return *mgr;
}

void BundleHotUpdateService::CreateView() {
    // Further calls keep the open view. A ViewFactory that returns null leaves no view, and the
    // next call asks it again.
    if (_hotUpdateView) return;
    _hotUpdateView = ViewFactory ? ViewFactory() : std::make_shared<PanelHotUpdateView>();
    if (_hotUpdateView) _hotUpdateView->Open();
}

void BundleHotUpdateService::OnUpdate(float elapseSeconds, float realElapseSeconds) {
    if (_hotUpdateView) _hotUpdateView->OnUpdate(elapseSeconds, realElapseSeconds);
}

Engine::Task<IHotUpdateService::HotUpdateStepResult> BundleHotUpdateService::HotUpdateBegin() {
    // There is nothing to do in this step; co_return makes it a coroutine that callers await like
    // the working ones.
    co_return HotUpdateStepResult::MakeSucceedResult();
}

Engine::Task<IHotUpdateService::HotUpdateStepResult> BundleHotUpdateService::HotUpdateComplete() {
    co_return HotUpdateStepResult::MakeSucceedResult();
}

Engine::Task<IHotUpdateService::HotUpdateStepResult> BundleHotUpdateService::UpdateVersion(int autoRetryTimes) {
    std::shared_ptr<GameVersionService> versions = GameVersionService::Instance();
    // The view comes from the service registered in AOTGameEntry, which need not be this object,
    // and is null when none is registered.
    versions->SetHotUpdateView(AOTGameEntry::HotUpdateService ? AOTGameEntry::HotUpdateService->HotUpdateView()
                                                               : nullptr);
    HotUpdateStepResult result;
    result.ErrMsg = co_await versions->CheckUpdateVersionAsync(autoRetryTimes);
    co_return result;
}

IHotUpdateService::UpdateType BundleHotUpdateService::GetUpdateType() { return GameVersionService::Instance()->UpdateType(); }

Engine::Task<IHotUpdateService::HotUpdateStepResult> BundleHotUpdateService::UpdateManifest(
    std::optional<std::string> version, int autoRetryTimes) {
    // The number counts all attempts, not extra ones: 0 and 1 both give one attempt, 3 gives at
    // most three for each package.
    const int tries = std::max(1, autoRetryTimes);
    // A given version is used as it is, even when empty; only a missing one falls back to the
    // remote version, so UpdateVersion has to come first in that case.
    const std::string target = version ? *version : GameVersionService::Instance()->RemoteVersion().ToString();
    // The video package's manifest is fetched while the main package's is updated; it becomes the active one
    // only after that, as below, and not at all when the main package's update fails.
    if (auto video = FindPackage(BundleResourceMgr::SVideoPackage))
        video->PrefetchPackageManifest(target, SManifestTimeoutSeconds);
    HotUpdateStepResult result = co_await UpdatePackageManifestAsync(BundleResourceMgr::SDefaultPackage, target, tries);
    if (!result.IsSucceed()) co_return result;
    // Without a video package, the main package's success is the result of the whole step.
    if (!FindPackage(BundleResourceMgr::SVideoPackage)) {
        Engine::Debug::Log(std::string("UpdateManifest: no package \"") + BundleResourceMgr::SVideoPackage +
                           "\", skipped.");
        co_return result;
    }
    co_return co_await UpdatePackageManifestAsync(BundleResourceMgr::SVideoPackage, target, tries);
}

// The strings are taken by value so that they live in the coroutine's frame; references could
// dangle once the caller's arguments are gone while this is suspended.
Engine::Task<IHotUpdateService::HotUpdateStepResult> BundleHotUpdateService::UpdatePackageManifestAsync(
    std::string packageName, std::string version, int autoRetryTimes) {
    auto package = RequirePackage(packageName);
    HotUpdateStepResult result;
    for (int i = 0; i < std::max(1, autoRetryTimes); ++i) {
        auto operation = package->UpdatePackageManifestAsync(version, SManifestTimeoutSeconds);
        co_await *operation;
        if (operation->Status() == EOperationStatus::Succeeded) {
            // Clears the text of an earlier attempt. With three tries, a failure followed by a
            // success returns no error and hides the hint; three failures return the text of the
            // third.
            result.ErrMsg.reset();
            if (_hotUpdateView) _hotUpdateView->HideNetWorkIssueHint();
            break;
        }
        result.ErrMsg = ErrorOf(*operation, "update manifest failed.");
        // Only a success takes the hint down in this loop, so it is still showing after the last
        // failed attempt.
        if (_hotUpdateView) _hotUpdateView->ShowNetWorkIssueHint(std::string(), -1);
    }
    co_return result;
}

Engine::Task<IHotUpdateService::HotUpdateStepResult> BundleHotUpdateService::UpdateFiles(
    std::optional<std::string> version, OnDownloadProgress onProgress, OnStartDownloadFile onStartDownloadFile,
    OnDownloadError onDownloadError, int autoRetryTimes) {
    (void)autoRetryTimes;  // the downloaders' own tries per file are all
    // Only a missing or empty version passes. A named one throws before any downloader exists.
    if (version && !version->empty()) throw std::runtime_error("not supported yet.");

    // The last numbers each package reported; every report to the caller is their sum.
    struct Progress {
        int32_t totalCount = 0, currentCount = 0;
        int64_t totalBytes = 0, currentBytes = 0;
    };
    struct Sums {
        Progress main, video;
    };
    // Shared, because both progress callbacks hold a copy and either may run while this coroutine
    // is suspended.
    auto sums = std::make_shared<Sums>();

    // The member pointers let one lambda serve both packages: `own` is overwritten and `other`
    // only read. With main at 3 of 10 files and video at 1 of 4, the caller gets 4 of 14. A
    // package that has not reported yet counts as zero, so the total can grow from 10 to 14. The
    // callbacks capture by value since they outlive this call.
    auto attach = [&](ResourceDownloader& downloader, Progress Sums::*own, Progress Sums::*other) {
        downloader.OnProgress = [sums, own, other, onProgress](int totalCount, int currentCount, int64_t totalBytes,
                                                               int64_t currentBytes) {
            Progress& mine = (*sums).*own;
            mine = Progress{totalCount, currentCount, totalBytes, currentBytes};
            const Progress& theirs = (*sums).*other;
            onProgress.Invoke(mine.totalCount + theirs.totalCount, mine.currentCount + theirs.currentCount,
                              mine.totalBytes + theirs.totalBytes, mine.currentBytes + theirs.currentBytes);
        };
        downloader.OnFileBegin = [onStartDownloadFile](const std::string& fileName, int64_t size) {
            onStartDownloadFile.Invoke(fileName, size);
        };
        downloader.OnFileError = [onDownloadError](const std::string& fileName,
                                                   const Engine::Bundles::BundleResult& failure) {
            onDownloadError.Invoke(fileName, failure.Reason());
        };
    };
    // Clearing the callbacks stops reports to the caller and releases the captured sums and caller
    // callbacks.
    auto detach = [](ResourceDownloader& downloader) {
        downloader.OnProgress = nullptr;
        downloader.OnFileBegin = nullptr;
        downloader.OnFileError = nullptr;
    };

    // Looked up before any download begins, so a missing main package throws with no video
    // download left running.
    auto mainPackage = RequirePackage(BundleResourceMgr::SDefaultPackage);
    std::shared_ptr<ResourceDownloader> mainDownloader = mainPackage->CreateResourceDownloader(
        SDownloadTag, SDownloadMaxConcurrency, SDownloadFailedTryAgain, SDownloadTimeoutSeconds);
    std::shared_ptr<ResourceDownloader> videoDownloader;
    if (auto videoPackage = FindPackage(BundleResourceMgr::SVideoPackage)) {
        videoDownloader = videoPackage->CreateResourceDownloader(SDownloadTag, SDownloadMaxConcurrency,
                                                                 SDownloadFailedTryAgain, SDownloadTimeoutSeconds);
        // The callbacks are in place before Begin, so reports made from the very start are
        // counted.
        attach(*videoDownloader, &Sums::video, &Sums::main);
        videoDownloader->Begin();
    }
    attach(*mainDownloader, &Sums::main, &Sums::video);
    mainDownloader->Begin();

    // Both downloads are already running; the order of waiting only decides whose failure counts.
    // The main package's is looked at first, and the video's matters only if main succeeded.
    co_await *mainDownloader;
    HotUpdateStepResult result;
    if (mainDownloader->Status() != EOperationStatus::Succeeded) {
        result.ErrMsg = ErrorOf(*mainDownloader, "download failed.");
        // The next try makes new downloaders for the same files: this one must be over first, and report
        // nothing more.
        if (videoDownloader) {
            // Detached before Cancel, so that anything the cancellation reports no longer reaches
            // the caller.
            detach(*videoDownloader);
            videoDownloader->Cancel();
            co_await *videoDownloader;
        }
    } else if (videoDownloader) {
        // A video failure fails the whole step, even though the main files are complete.
        co_await *videoDownloader;
        if (videoDownloader->Status() != EOperationStatus::Succeeded)
            result.ErrMsg = ErrorOf(*videoDownloader, "download failed.");
    }
    detach(*mainDownloader);
    // After a main failure the video downloader is already detached, and setting its callbacks to
    // null again changes nothing.
    if (videoDownloader) detach(*videoDownloader);
    co_return result;
}

Engine::Task<IHotUpdateService::HotUpdateStepResult> BundleHotUpdateService::ClearUselessCache() {
    std::string status = co_await Manager().ClearExpiredCacheFileAsync();
    co_return StatusResult(std::move(status));
}

Engine::Task<IHotUpdateService::HotUpdateStepResult> BundleHotUpdateService::DownloadNonUrgentRes() {
    std::shared_ptr<GameVersionService> versions = GameVersionService::Instance();
    // Stays empty unless the version service has a valid version, so an invalid one is passed on
    // as "none" and not as text.
    std::optional<std::string> backGround;
    if (versions->DownloadInBackGroundVersion().IsValid())
        backGround = versions->DownloadInBackGroundVersion().ToString();
    std::optional<std::vector<std::string>> preDownload;
    // The manager takes a list here, so the single version becomes a list of one element.
    if (versions->PreDownloadVersion().IsValid())
        preDownload = std::vector<std::string>{versions->PreDownloadVersion().ToString()};
    std::string status = co_await Manager().DownloadNonUrgentRes(std::nullopt, backGround, preDownload);
    co_return StatusResult(std::move(status));
}

Engine::Task<IHotUpdateService::HotUpdateStepResult> BundleHotUpdateService::StopDownloadNonUrgentRes() {
    throw std::logic_error("not implemented");
}

}  // namespace ZK::Game
