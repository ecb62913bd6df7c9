/*
 * Describes the game module to the host as constant tables: types by name, each with its callable
 * static methods. The build either exports the description through a C function or registers it
 * directly, depending on ZK_STATIC_GAME_MODULE.
 */
#include "GameModule.h"

#include "GameApp.h"

namespace Samples {
namespace {

const Engine::HotCode::ModuleStaticMethod kGameAppMethods[] = {
    {"Init", &ZK::Game::GameApp::Init},
    {"DeInit", &ZK::Game::GameApp::DeInit},
};
// The number ending each row must match its method table, and the 2 in kDescription must match the
// rows here.
const Engine::HotCode::ModuleType kTypes[] = {
    {"ZK.Game.GameApp", &typeid(ZK::Game::GameApp), kGameAppMethods, 2},
    {"ZK.Game.GameStartedEventArgs", &typeid(ZK::Game::GameStartedEventArgs), nullptr, 0},
};
const Engine::HotCode::ModuleDescription kDescription{Engine::HotCode::kModuleAbiVersion, "Assembly-Game", kTypes, 2};

}  // namespace

const Engine::HotCode::ModuleDescription& GameModuleDescription() { return kDescription; }

#ifdef ZK_STATIC_GAME_MODULE
Engine::HotCode::ModuleLoadResult RegisterStaticGameModule() {
    return Engine::HotCode::ModuleRuntime::RegisterStatic(kDescription);
}
#endif

}  // namespace Samples

#ifndef ZK_STATIC_GAME_MODULE
extern "C" const Engine::HotCode::ModuleDescription* ZKDescribeModule() { return &Samples::GameModuleDescription(); }
#endif
