#pragma once
// The sample game's entry class, "ZK.Game.GameApp" of the module "Assembly-Game". The launcher calls its
// static Init when it enters the game and DeInit when the game code asks for a restart; both run on the
// main thread with the launch scene's framework managers in place. Init fires an event and handles it,
// keeps the version and its call count in data nodes, and runs a Lua script through the native JSON module,
// printing each step; DeInit undoes all of it. The call count is never reset: a restart runs DeInit and then
// Init again on the same, not reloaded, code.
#include "BuiltinAOT/Framework/Event/GameEventArgs.h"

namespace ZK::Game {

class GameApp {
public:
    static void Init();
    static void DeInit();
    // How many times Init ran in this process.
    static int InitCount();
    // The version this build of the module was made as ("1.0.0", "1.0.1").
    static const char* Version();
};

// Fired by Init once the game has started.
class GameStartedEventArgs final : public ZK::FW::GameEventArgs {
public:
    static int EventId() { return ZK::FW::EventIdOf<GameStartedEventArgs>(); }
    int Id() const override { return EventId(); }
    static GameStartedEventArgs* Create(int initCount);
    void Clear() override { InitCount = 0; }
    int InitCount = 0;
};

}  // namespace ZK::Game
