/*
 * Runs the sample game's start and stop over file-level state. Init counts the call, subscribes a
 * handler and fires one event at it, writes two data nodes and then runs a Lua script, reporting
 * each part on standard output. A missing manager or a failing script costs only its own part.
 * DeInit takes these things down again, and only after an Init. The state has no lock, so the
 * calls must not overlap.
 */
#include "GameApp.h"

#include <cstdio>
#include <memory>
#include <string>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt32.h"
#include "BuiltinAOT/Framework/Base/Variable/VarString.h"
#include "BuiltinAOT/Framework/DataNode/IDataNodeManager.h"
#include "BuiltinAOT/Framework/Event/IEventManager.h"
#include "BuiltinAOT/Framework/RenderFeature/LuaDLLExtension.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "Engine/Lua.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#ifndef ZK_GAME_VERSION
#define ZK_GAME_VERSION "1.0.0"
#endif

namespace ZK::Game {
namespace {

int g_InitCount = 0;
bool g_Running = false;
// Kept apart from g_Running because Init can run without an event manager, which leaves the game
// running but nothing subscribed.
bool g_Subscribed = false;
std::unique_ptr<Engine::LuaState> g_Lua;

void Say(const std::string& line) {
    std::printf("[Assembly-Game %s] %s\n", ZK_GAME_VERSION, line.c_str());
    std::fflush(stdout);
}

// The unchecked cast holds because Init subscribes this handler under GameStartedEventArgs's own
// event id.
void OnGameStarted(Engine::Typed*, ZK::FW::GameEventArgs* e) {
    Say("event GameStarted handled (Init #" + std::to_string(static_cast<GameStartedEventArgs*>(e)->InitCount) + ")");
}

// The Lua part: a state whose `require "cjson"` opens the native JSON module, and a script that encodes a
// greeting with it.
std::string RunScript() {
    // Replaces the state of an earlier Init that had no DeInit between, so at most one is kept.
    g_Lua = std::make_unique<Engine::LuaState>();
    lua_State* L = g_Lua->Raw();
    // Lua's require looks in the preload table first, so the loader stored there is found without
    // a file search. The table sits at -2 once the function is pushed; the final pop leaves the
    // stack as it was.
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    lua_pushcfunction(L, &ZK::FW::LuaDLLExtension::LoadCJson);
    lua_setfield(L, -2, "cjson");
    lua_pop(L, 1);
    g_Lua->SetGlobal("version", std::string(ZK_GAME_VERSION));
    g_Lua->SetGlobal("init", static_cast<std::int64_t>(g_InitCount));
    g_Lua->DoString(
        "local cjson = require 'cjson'\n"
        "greeting = cjson.encode({game = 'Assembly-Game', version = version, init = init})\n",
        "=GameApp");
    const auto value = g_Lua->GetGlobal("greeting");
    // A greeting that is not a string gives an empty result rather than an exception.
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "";
}

}  // namespace

GameStartedEventArgs* GameStartedEventArgs::Create(int initCount) {
    auto* e = ZK::FW::ReferencePool::Acquire<GameStartedEventArgs>();
    e->InitCount = initCount;
    return e;
}

int GameApp::InitCount() { return g_InitCount; }
const char* GameApp::Version() { return ZK_GAME_VERSION; }

void GameApp::Init() {
    ++g_InitCount;
    g_Running = true;
    Say("Init #" + std::to_string(g_InitCount));
    using ZK::FW::FrameworkManagerManager;
    // Subscribing comes before firing so that the handler is in place for this very event.
    if (auto* events = FrameworkManagerManager::GetManager<ZK::FW::IEventManager>()) {
        // A second Init without DeInit keeps the one subscription.
        if (!g_Subscribed) events->Subscribe(GameStartedEventArgs::EventId(), &OnGameStarted);
        g_Subscribed = true;
        events->FireNow(nullptr, GameStartedEventArgs::Create(g_InitCount));
    } else {
        Say("no event manager: no GameStarted event");
    }
    if (auto* nodes = FrameworkManagerManager::GetManager<ZK::FW::IDataNodeManager>()) {
        // Both names lie under "Game", which lets DeInit drop them with one RemoveNode call.
        nodes->SetData("Game.Version", ZK::FW::VarString::From(std::string(ZK_GAME_VERSION)));
        nodes->SetData("Game.InitCount", ZK::FW::VarInt32::From(g_InitCount));
        Say("data nodes Game.Version = " ZK_GAME_VERSION ", Game.InitCount = " + std::to_string(g_InitCount));
    } else {
        Say("no data node manager: no data nodes");
    }
    // Init still returns normally when the script throws; g_Lua then keeps the new state until
    // DeInit or the next Init.
    try {
        Say("Lua says " + RunScript());
    } catch (const std::exception& e) {
        Say(std::string("the Lua script failed: ") + e.what());
    }
}

void GameApp::DeInit() {
    // A DeInit before the first Init, or a second one in a row, does nothing.
    if (!g_Running) return;
    g_Running = false;
    using ZK::FW::FrameworkManagerManager;
    if (auto* events = FrameworkManagerManager::GetManager<ZK::FW::IEventManager>(); events && g_Subscribed)
        events->Unsubscribe(GameStartedEventArgs::EventId(), &OnGameStarted);
    // Cleared even when the event manager is gone, so that the next Init subscribes again.
    g_Subscribed = false;
    if (auto* nodes = FrameworkManagerManager::GetManager<ZK::FW::IDataNodeManager>()) nodes->RemoveNode("Game");
    g_Lua.reset();
    Say("DeInit: handler unsubscribed, data nodes removed, Lua state closed");
}

}  // namespace ZK::Game
