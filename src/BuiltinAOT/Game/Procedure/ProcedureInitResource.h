#pragma once
// The launch's resource start-up: initialises the resource manager (with the strong cache check first when the
// previous run asked for one through the stored preference "need_validate_cache_file"), then goes on to the
// version check, or straight to the assembly load when hot update is off.
//
// A failed start-up (Init answers false, or throws: a version file that cannot be written on a full disk) shows
// the retry alert, naming the cause of a throw ("Init resource failed : No space left on device."), and starts
// again once it is answered; the launch never goes on against a package that did not start. Only a cancellation
// (the manager or the player gone) ends the start-up.
// Main thread only; the start-up runs as a task the FSM does not wait for, and only the update hook changes the
// procedure.
#include <chrono>

#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "Engine/Task.h"

namespace ZK::Game {

class ProcedureInitResource final : public ZK::FW::ProcedureBase {
public:
    static constexpr const char* NeedValidateCacheFileKey = "need_validate_cache_file";
    static constexpr const char* ShowUiBeginTimeKey = "show_ui_begin_time";

    void OnEnter(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) override;

private:
    Engine::Task<> InitResource();

    bool _initResourceSuccess = false;
    std::chrono::steady_clock::time_point _stopwatch;
};

}  // namespace ZK::Game
