/*
 * Runs the version check as a coroutine beside the procedure's updates and then picks the next
 * launch step from its result. OnEnter starts CheckVersion without waiting for it; the coroutine
 * sets _checkVersionComplete after a successful answer, and OnUpdate does nothing until it sees
 * that flag. The choice itself is made in OnUpdate, which has the procedure owner needed for a
 * change. Both sides use the service fetched in OnEnter.
 */
#include "BuiltinAOT/Game/Procedure/ProcedureHotUpdateCheckVersion.h"

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IGameVersionService.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "BuiltinAOT/Game/Procedure/LaunchProcedureSupport.h"
#include "BuiltinAOT/Game/Procedure/ProcedureHotUpdateDownloadFile.h"
#include "BuiltinAOT/Game/Procedure/ProcedureUpdateInAppStore.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

using UpdateType = IHotUpdateService::UpdateType;

void ProcedureHotUpdateCheckVersion::OnEnter(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnEnter(procedureOwner);
    _hotUpdateService = AOTGameEntry::HotUpdateService;
    // Reset before the check starts: done afterwards, it could wipe the result of a check that
    // finished at once, and a true value from an earlier entry would let OnUpdate branch on an old
    // answer.
    _checkVersionComplete = false;
    CheckVersion().Forget();
}

Engine::Task<bool> ProcedureHotUpdateCheckVersion::CheckVersion() {
    // The copy lives in the coroutine frame and keeps the service alive across the waits, even if
    // a later entry replaces the member.
    std::shared_ptr<IHotUpdateService> service = _hotUpdateService;
    if (!service) {
        Engine::Debug::LogError("CheckVersion: no hot-update service, the launch cannot go on.");
        co_return false;
    }
    // Success is the only way out of the loop; an exception ends the coroutine with the flag still
    // false.
    for (;;) {
        ZK::FW::Log::Info("Start CheckVersion... ");
        IHotUpdateService::HotUpdateStepResult result = co_await service->UpdateVersion(3);
        if (result.IsSucceed()) break;
        // With a view, the next round starts only after the retry alert has been answered. An
        // error without a message shows the tip followed by a bare colon.
        if (auto view = LaunchProcedureSupport::View())
            co_await view->AlertRetry(BuiltinI18N::GetTip("tips_query_version_failed", "Query version failed") +
                                      ":" + result.ErrMsg.value_or(std::string()));
    }
    _checkVersionComplete = true;
    co_return true;
}

void ProcedureHotUpdateCheckVersion::OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds,
                                              float realElapseSeconds) {
    ProcedureBase::OnUpdate(procedureOwner, elapseSeconds, realElapseSeconds);
    // A true flag also proves that _hotUpdateService is set, since CheckVersion returns early
    // without one; the switch below relies on that.
    if (!_checkVersionComplete) return;
    if (auto view = LaunchProcedureSupport::View()) {
        view->SetLoadingTip("check_version");
        view->SetLoadingProgress(0.1f);
    }
    switch (_hotUpdateService->GetUpdateType()) {
        case UpdateType::NoUpdate:
        // A version that is only to be downloaded ahead doesn't hold up the launch: the installed
        // code is loaded as with no update.
        case UpdateType::PreDownloadOnly:
            LaunchProcedureSupport::ChangeProcedure(*this, procedureOwner,
                                                    LaunchProcedureSupport::ProcedureLoadAssemblyName);
            break;
        case UpdateType::ForceUpdateApp:
            ChangeState<ProcedureUpdateInAppStore>(procedureOwner);
            break;
        case UpdateType::HotUpdateInBackGround: {
            // A finished background download of exactly this version is in the cache: apply it now.
            const std::string remote = GameVersionService::Instance()->RemoteVersion().ToString();
            const std::string stored = Norvane::Util::GetPlayerData(IGameVersionService::BackGroundUpdateVersionKey);
            // The texts must be equal. With "1.2.0" remote, a stored "1.2.0" goes to the download
            // procedure, while "1.1.9" or no record goes to the assembly load and leaves the
            // record as it is.
            if (!stored.empty() && stored == remote) {
                Engine::Debug::Log("准备启用静默更新版本 " + remote);
                // Removed before the change, because this procedure is entered again after the
                // download and would otherwise take the same branch from the same record.
                Norvane::Util::DelPlayerData(std::string(IGameVersionService::BackGroundUpdateVersionKey), false);
                ChangeState<ProcedureHotUpdateDownloadFile>(procedureOwner);
            } else {
                LaunchProcedureSupport::ChangeProcedure(*this, procedureOwner,
                                                        LaunchProcedureSupport::ProcedureLoadAssemblyName);
            }
            break;
        }
        case UpdateType::HotUpdate:
            ChangeState<ProcedureHotUpdateDownloadFile>(procedureOwner);
            break;
        default:
            // The flag stays true, so the view calls and this switch run again at each update.
            break;  // an unknown type: the launch stays here
    }
}

// Leaves out the base class's OnLeave on purpose. The flag and the service need no clearing here,
// as OnEnter sets both anew.
void ProcedureHotUpdateCheckVersion::OnLeave(ZK::FW::ProcedureOwner*, bool) {}

}  // namespace ZK::Game
