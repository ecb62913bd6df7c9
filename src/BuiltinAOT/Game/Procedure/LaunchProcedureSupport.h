#pragma once
// What the launch procedures share: the hot-update view as they reach it (through the hot-update service; null
// when there is no service or no view, and every view call is then skipped), and the change to a procedure known
// only by its full name (the assembly-load procedure lives in another part of the launcher).
// Main thread only.
#include <memory>
#include <string>

#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateView.h"

namespace ZK::Game {

class LaunchProcedureSupport {
public:
    LaunchProcedureSupport() = delete;

    static constexpr const char* ProcedureLoadAssemblyName = "ZK.Game.ProcedureLoadAssembly";

    // AOTGameEntry::HotUpdateService's view, or null.
    static std::shared_ptr<IHotUpdateView> View();
    // Logs "Change State: <name>" like every change, then changes `procedureOwner` from `from` to the procedure
    // registered under `fullName`; an unknown name is an error line and no change.
    static void ChangeProcedure(ZK::FW::ProcedureBase& from, ZK::FW::ProcedureOwner* procedureOwner,
                                const std::string& fullName);
};

}  // namespace ZK::Game
