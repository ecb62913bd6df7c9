/*
 * Gives the launch procedures null-tolerant access to the hot-update view and a change of
 * procedure by registered name.
 */
#include "BuiltinAOT/Game/Procedure/LaunchProcedureSupport.h"

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "Engine/Log.h"
#include "Engine/Type.h"

namespace ZK::Game {

std::shared_ptr<IHotUpdateView> LaunchProcedureSupport::View() {
    // The view is asked for on every call instead of being kept, so callers see the current one
    // and test it each time.
    return AOTGameEntry::HotUpdateService ? AOTGameEntry::HotUpdateService->HotUpdateView() : nullptr;
}

void LaunchProcedureSupport::ChangeProcedure(ZK::FW::ProcedureBase& from, ZK::FW::ProcedureOwner* procedureOwner,
                                             const std::string& fullName) {
    // The lookup comes first, so a failed one leaves `from` as the current procedure.
    const Engine::Type* type = Engine::TypeRegistry::Find(fullName);
    if (!type) {
        Engine::Debug::LogError("No procedure named " + fullName + ": the launch cannot go on.");
        return;
    }
    if (ZK::FW::Log::Passes(ZK::FW::Log::ELogLevel::Info)) ZK::FW::Log::Info("Change State: {0}", fullName);
    from.ChangeState(procedureOwner, type);
}

}  // namespace ZK::Game
