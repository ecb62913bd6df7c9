/*
 * Answers the framework's question for the game version with the engine application's version
 * string.
 */
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultVersionHelper.h"

#include "Engine/Application.h"

namespace ZK::Game {

std::string DefaultVersionHelper::GameVersion() const { return Engine::Application::Version(); }

}  // namespace ZK::Game
