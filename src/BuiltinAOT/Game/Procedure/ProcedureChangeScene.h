#pragma once
// A procedure for the game code: unloads every scene the scene manager has loaded, loads the scene named in the
// FSM data "NextScenePath", and once every unload and the load have been answered changes to the procedure whose
// full type name is in "NextProcedure".
//
// Changing to the scene that is loaded now unloads it first and loads it again once the unload is done. A failed
// unload or load is logged at error and counts as answered, so the procedure never waits for ever on it (after a
// failed load it still goes on to the next procedure; the game code finds the scene missing). A load-success
// event of another scene is logged as an error and does not complete the change. An unknown next procedure is a
// warning at every update while the procedure stays.
// Main thread only; the scene events arrive through the event manager.
#include <set>
#include <string>

#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"

namespace ZK::FW {
class GameEventArgs;
}

namespace ZK::Game {

class ProcedureChangeScene final : public ZK::FW::ProcedureBase {
public:
    static constexpr const char* NextScenePathKey = "NextScenePath";
    static constexpr const char* NextProcedureKey = "NextProcedure";

    void OnInit(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnEnter(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) override;
    void OnLeave(ZK::FW::ProcedureOwner* procedureOwner, bool isShutdown) override;
    void OnDestroy(ZK::FW::ProcedureOwner* procedureOwner) override;

    // The scene events (public for the event manager's delegates).
    void OnLoadSceneSuccess(Engine::Typed* sender, ZK::FW::GameEventArgs* e);
    void OnLoadSceneFailure(Engine::Typed* sender, ZK::FW::GameEventArgs* e);
    void OnUnloadSceneSuccess(Engine::Typed* sender, ZK::FW::GameEventArgs* e);
    void OnUnloadSceneFailure(Engine::Typed* sender, ZK::FW::GameEventArgs* e);

private:
    void LoadRequestedScene();
    void Subscribe(bool subscribe);

    bool _loadSceneCompleted = false;
    std::set<std::string> _unloadingScenePath;
    std::string _loadingScenePath;
    std::string _nextProcedure;
    // The requested scene is being unloaded first; it is loaded when that unload is answered.
    bool _loadAfterUnload = false;
    bool _subscribed = false;
};

}  // namespace ZK::Game
