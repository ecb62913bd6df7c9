#pragma once
// The launch's version check: asks the hot-update service for the update type (three requests per check),
// repeats the check behind a retry alert until it succeeds, and then branches: app-store update, download, or
// assembly load. A background update goes to the download only when a finished background download of exactly the
// remote version is recorded (stored preference "BackGroundUpdateVersion").
//
// Without a hot-update service the check cannot run: an error line, and the launch stays here. A check that fails
// with an exception (an answer that cannot be used) ends logged, and the launch stays here.
// Main thread only; the check runs as a task the FSM does not wait for, and only the update hook changes the
// procedure. Entered again after every download and after a restart of the hot-update code.
#include <memory>

#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "Engine/Task.h"

namespace ZK::Game {

class IHotUpdateService;

class ProcedureHotUpdateCheckVersion final : public ZK::FW::ProcedureBase {
public:
    void OnEnter(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) override;
    // No duration line for this procedure.
    void OnLeave(ZK::FW::ProcedureOwner* procedureOwner, bool isShutdown) override;

    // True once the check succeeded.
    Engine::Task<bool> CheckVersion();

private:
    bool _checkVersionComplete = false;
    std::shared_ptr<IHotUpdateService> _hotUpdateService;
};

}  // namespace ZK::Game
