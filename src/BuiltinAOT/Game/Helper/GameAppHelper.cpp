/*
 * Turns a static restart call into a queued event that ProcedureGameApp handles, so the caller's
 * code is not torn down while it is still running.
 */
#include "BuiltinAOT/Game/Helper/GameAppHelper.h"

#include "BuiltinAOT/Framework/Event/IEventManager.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/EventArgs/RestartHotfixGameAppEventArgs.h"
#include "Engine/Log.h"

namespace ZK::Game {

// The function-local static is built on first use and lives until exit, so a queued event's sender
// pointer stays valid.
Engine::Typed* GameAppHelper::Sender() {
    static GameAppHelper sender;
    return &sender;
}

void GameAppHelper::RestartGameApp(bool checkVersion) {
    if (!AOTGameEntry::eventManager) {
        Engine::Debug::LogError("RestartGameApp: no event manager.");
        return;
    }
    AOTGameEntry::eventManager->Fire(Sender(), RestartHotfixGameAppEventArgs::Create(checkVersion));
}

}  // namespace ZK::Game
