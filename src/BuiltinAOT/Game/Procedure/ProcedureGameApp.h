#pragma once
// Hands control to the hot-update code: finds "ZK.Game.GameApp" by name in the entry module (the data node
// "EntryMainAssembly") and calls its static "Init". While the game runs this procedure stays current and waits
// for the game code's restart request (RestartHotfixGameAppEventArgs): the first request of an entry calls the
// static "DeInit" and goes back to the version check (hot update on and a check asked for) or to the assembly
// load, which loads nothing again, after which "Init" runs again on the same code. Later requests in the same
// entry are ignored.
//
// Without an entry module the procedure logs "热更主程序集为空" and stays, subscribing nothing; on leaving it
// unsubscribes only what it subscribed. Main thread only (the restart event is queued and dispatched there).
#include <memory>
#include <string>

#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"

namespace Engine {
class Assembly;
}
namespace ZK::FW {
class GameEventArgs;
}

namespace ZK::Game {

class ProcedureGameApp final : public ZK::FW::ProcedureBase {
public:
    void OnInit(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnEnter(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) override;
    void OnLeave(ZK::FW::ProcedureOwner* procedureOwner, bool isShutdown) override;
    void OnDestroy(ZK::FW::ProcedureOwner* procedureOwner) override;

    // Handler of the restart request (public for the event manager's delegate).
    void OnRestartHotfixGameApp(Engine::Typed* sender, ZK::FW::GameEventArgs* e);

private:
    void BeginGameApp();
    void EndGameApp();
    // Calls the public static method `methodName` of the entry class; a missing class or method is an error line.
    void CallEntryMethod(const std::string& methodName, bool showTip);

    std::shared_ptr<Engine::Assembly> _entryMainAssembly;
    std::string _gameAppClassName;
    std::string _gameAppEntryMethodName;
    std::string _gameAppExitMethodName;
    bool _restartGameApp = false;
    bool _checkVersion = false;
    // The restart handler is subscribed (this entry found its entry module).
    bool _subscribed = false;
};

}  // namespace ZK::Game
