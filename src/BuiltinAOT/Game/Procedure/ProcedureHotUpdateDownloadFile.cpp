/*
 * Runs one hot-update download as a detached task while the frame update polls for its end.
 * OnEnter resets the state of the run and launches Start, which awaits the manifest step, the file
 * step and the post-processing in that order. During the file step the service calls back into
 * this object, which feeds the loading view and notes whether hot-update code arrived; the
 * post-processing turns that note into the restart decision. The flag _downloadComplete links the
 * task to OnUpdate: it is raised last, and until then the procedure stays where it is.
 */
#include "BuiltinAOT/Game/Procedure/ProcedureHotUpdateDownloadFile.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/BI/LossTrack.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "BuiltinAOT/Game/Procedure/LaunchProcedureSupport.h"
#include "BuiltinAOT/Game/Procedure/ProcedureHotUpdateCheckVersion.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

using BI::LossTrack;
using Result = IHotUpdateService::HotUpdateStepResult;

void ProcedureHotUpdateDownloadFile::OnEnter(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnEnter(procedureOwner);
    // -1 stands for no total seen yet; OnDownloadProgress takes the first total it gets in its
    // place.
    _totalBytes = -1;
    _reportedProgress.clear();
    _hotUpdateService = AOTGameEntry::HotUpdateService;
    _downloadComplete = false;
    _needRestartApp = false;
    // Whether code came in belongs to this run: an earlier run's files were handled by that run.
    _dllChanged = false;
    if (auto view = LaunchProcedureSupport::View()) _startDisplayProgress = view->GetProgress();
    Start().Forget();
}

Engine::Task<> ProcedureHotUpdateDownloadFile::Start() {
    // Without a service the task ends here with _downloadComplete still false, so OnUpdate never
    // leaves this procedure.
    if (!_hotUpdateService) {
        Engine::Debug::LogError("DownloadFile: no hot-update service, the launch cannot go on.");
        co_return;
    }
    if (auto view = LaunchProcedureSupport::View()) view->SetLoadingTip("download_versionlist");
    LossTrack::Add(LossTrack::LossReason::resource_update_begin, "1");
    co_await UpdateManifest();
    if (auto view = LaunchProcedureSupport::View()) view->SetLoadingTip("download_files");
    co_await DownloadFiles();
    co_await PostProcessDownloadAsync();
    LossTrack::Add(LossTrack::LossReason::resource_update_end, "1");
    // Must stay the last statement: from the next update on, OnUpdate may change the procedure,
    // and nothing of this run may still be pending then.
    _downloadComplete = true;
}

// Returns only on success, so the bool is true whenever the caller gets it, and Start does not
// test it.
Engine::Task<bool> ProcedureHotUpdateDownloadFile::UpdateManifest() {
    // The local share keeps the service alive across the suspensions below, whatever happens to
    // the member meanwhile.
    std::shared_ptr<IHotUpdateService> service = _hotUpdateService;
    for (;;) {
        Result result = co_await service->UpdateManifest(std::nullopt, 3);
        if (result.IsSucceed()) co_return true;
        if (auto view = LaunchProcedureSupport::View())
            co_await view->AlertRetry(
                BuiltinI18N::GetTip("tips_download_manifest_failed", "Download resource manifest failed") + " : " +
                result.ErrMsg.value_or(std::string()) + ".");
        // Also the brake when there is no view: with no alert to wait for, a step that fails at
        // once would otherwise repeat without a break.
        co_await Engine::Delay(1.0);
    }
}

Engine::Task<bool> ProcedureHotUpdateDownloadFile::DownloadFiles() {
    std::shared_ptr<IHotUpdateService> service = _hotUpdateService;
    for (;;) {
        // Read again for each attempt, so that a retry continues from the progress the view shows
        // now instead of jumping back to where the first attempt began.
        if (auto view = LaunchProcedureSupport::View()) _startDisplayProgress = view->GetProgress();
        IHotUpdateService::OnDownloadProgress onProgress;
        // The three delegates hold a plain pointer to this object, so the procedure has to outlive
        // the UpdateFiles call that gets them.
        onProgress.Add({this, &ProcedureHotUpdateDownloadFile::OnDownloadProgress});
        IHotUpdateService::OnStartDownloadFile onStart;
        onStart.Add({this, &ProcedureHotUpdateDownloadFile::OnStartDownloadFile});
        IHotUpdateService::OnDownloadError onError;
        onError.Add({this, &ProcedureHotUpdateDownloadFile::OnDownloadError});
        Result result = co_await service->UpdateFiles(std::nullopt, onProgress, onStart, onError, 3);
        if (result.IsSucceed()) {
            // Awaited before the version is stored: a run that stops in between leaves the old
            // local version on record, not one whose completion step had not finished.
            co_await service->HotUpdateComplete();
            std::shared_ptr<GameVersionService> versions = GameVersionService::Instance();
            versions->SaveLocalVersion(versions->RemoteVersion().ToString());
            // Follows the save, because LocalVersion is read for the view just below.
            versions->ReloadLocalVersion();
            if (auto view = LaunchProcedureSupport::View())
                view->SetVersion(versions->InAppVersion().ToString(), versions->LocalVersion().ToString());
            co_return true;
        }
        if (auto view = LaunchProcedureSupport::View())
            co_await view->AlertRetry(BuiltinI18N::GetTip("tips_update_files_failed", "Update files failed") + " : " +
                                      result.ErrMsg.value_or(std::string()) + ".");
        co_await Engine::Delay(1.0);
    }
}

void ProcedureHotUpdateDownloadFile::OnDownloadProgress(int32_t totalCount, int32_t currentCount, int64_t totalBytes,
                                                        int64_t currentBytes) {
    (void)totalCount;
    (void)currentCount;
    auto view = LaunchProcedureSupport::View();
    if (!view) return;
    // Bytes are moving again, so the hint that OnDownloadError put up is taken down.
    view->HideNetWorkIssueHint();
    // No byte total yet (or nothing to fetch): the bar stays where the attempt started.
    const float ratio = totalBytes > 0 ? static_cast<float>(currentBytes) / static_cast<float>(totalBytes) : 0.0f;
    // Spreads the attempt over the part of the bar still left: from a start of 0.2, 30 of 60 bytes
    // give 0.2 + 0.8 * 0.5 = 0.6.
    const float progress = _startDisplayProgress + (1 - _startDisplayProgress) * ratio;
    view->SetLoadingProgress(progress);
    // Keeps the largest total seen in this entry, and a retry with fewer bytes to fetch counts the
    // difference as already done. After a first total of 100, a retry of 40 that has fetched 10
    // shows 10 + 100 - 40 = 70 of 100.
    if (_totalBytes <= 0 || _totalBytes < totalBytes) _totalBytes = totalBytes;
    view->SetDownloadingProgress(static_cast<long>(currentBytes + _totalBytes - totalBytes),
                                 static_cast<long>(_totalBytes));
    ReportProgress(progress);
}

void ProcedureHotUpdateDownloadFile::ReportProgress(float progress) {
    // Rounds down to a multiple of ten: 0.65 becomes 6.5, then 6, then 60. The value is the bar's
    // progress, start offset included, not the share of bytes.
    const int32_t step = static_cast<int32_t>(std::floor(progress * 100 / 10)) * 10;
    // Only reported steps enter the set; others, such as 40, pass this test each time and match no
    // branch below.
    if (_reportedProgress.count(step)) return;
    if (step == 30 || step == 60 || step == 90) {
        LossTrack::AddByName(fmt::format("resource_update_{}per", step), "1");
        _reportedProgress.insert(step);
    } else if (step == 100) {
        LossTrack::AddByName("resource_update_end", "1");
        _reportedProgress.insert(step);
    }
}

void ProcedureHotUpdateDownloadFile::OnStartDownloadFile(const std::string& fileName, int64_t size) {
    (void)size;
    // The marker may stand anywhere in the name. The flag is raised here but not lowered again
    // before the next OnEnter, so code that began to arrive in a failed attempt still counts after
    // the retry.
    if (fileName.find(HotCodeFileMarker) != std::string::npos) {
        Engine::Debug::Log("update " + fileName + " needs to restart app.");
        _dllChanged = true;
    }
}

// Shows a hint and no more; whether the attempt failed is decided by the result of UpdateFiles.
void ProcedureHotUpdateDownloadFile::OnDownloadError(const std::string& fileName, const std::string& error) {
    (void)fileName;
    (void)error;
    if (auto view = LaunchProcedureSupport::View()) view->ShowNetWorkIssueHint(std::string(), -1);
}

Engine::Task<> ProcedureHotUpdateDownloadFile::PostProcessDownloadAsync() {
    // Both halves are needed: new code that arrives before this process began loading any can
    // still be loaded normally, and a download without code needs no restart.
    _needRestartApp = _dllChanged && ZK::FW::GlobalDataCache::Instance()->HasKey(DllLoadedKey);
    if (auto view = LaunchProcedureSupport::View()) view->SetLoadingTipUp(std::string());

    std::shared_ptr<GameVersionService> versions = GameVersionService::Instance();
    if (!versions->DownloadInBackGroundVersion().IsValid() && !versions->PreDownloadVersion().IsValid()) {
        Engine::Debug::Log("清理过期文件");
        // The steady clock is not moved by changes of the system time. A slow clean-up is logged
        // and has no other effect; the limit is tested on the unrounded seconds.
        const auto begin = std::chrono::steady_clock::now();
        co_await _hotUpdateService->ClearUselessCache();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (seconds >= 2.0) Engine::Debug::LogError(fmt::format("清理过期文件 耗时太大 : {:.1f}", seconds));
    }

    // Comes after the clean-up, so that the quit does not cut it short. Without a view there is no
    // alert and the app quits directly.
    if (_needRestartApp) {
        if (auto view = LaunchProcedureSupport::View())
            co_await view->AlertRestartApp(
                BuiltinI18N::GetTip("tips_update_need_restart_app", "Application restart required."));
        Norvane::Util::QuitApplication();
    }
}

void ProcedureHotUpdateDownloadFile::OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds,
                                              float realElapseSeconds) {
    ProcedureBase::OnUpdate(procedureOwner, elapseSeconds, realElapseSeconds);
    if (!_downloadComplete) return;
    if (auto view = LaunchProcedureSupport::View()) view->ResetProgress();
    ChangeState<ProcedureHotUpdateCheckVersion>(procedureOwner);
}

// Does not call the base hook. On the normal way out there is no task to stop, since OnUpdate
// changes the procedure only after Start has raised its flag.
void ProcedureHotUpdateDownloadFile::OnLeave(ZK::FW::ProcedureOwner*, bool) {}

}  // namespace ZK::Game
