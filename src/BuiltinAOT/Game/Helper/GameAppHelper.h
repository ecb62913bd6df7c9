#pragma once
// What the hot-update code asks of the launcher: a restart of the game app. Main thread (the event is queued and
// handled by the game-app procedure at the event manager's next update).
#include "Engine/Type.h"

namespace ZK::Game {

class GameAppHelper final : public Engine::Typed {
public:
    // Fires RestartHotfixGameAppEventArgs(checkVersion) through AOTGameEntry::eventManager with the queued Fire;
    // the sender stands for the GameAppHelper class. Nothing (an error line) when there is no event manager.
    static void RestartGameApp(bool checkVersion);
    // The sender of the events fired here: one object whose type is GameAppHelper.
    static Engine::Typed* Sender();

private:
    GameAppHelper() = default;
};

}  // namespace ZK::Game
