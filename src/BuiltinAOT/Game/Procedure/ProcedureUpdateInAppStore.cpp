/*
 * Logs the redirect and raises the update alert once, on entry; when there is no launch view, only
 * the log line appears.
 */
#include "BuiltinAOT/Game/Procedure/ProcedureUpdateInAppStore.h"

#include "BuiltinAOT/Game/Procedure/LaunchProcedureSupport.h"
#include "Engine/Log.h"

namespace ZK::Game {

void ProcedureUpdateInAppStore::OnEnter(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnEnter(procedureOwner);
    Engine::Debug::Log("跳转应用商店更新.");
    if (auto view = LaunchProcedureSupport::View()) view->AlertUpdateApp();
}

}  // namespace ZK::Game
