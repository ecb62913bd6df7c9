/*
 * Gathers the registration calls of the separate libraries into one function, which the player's
 * main runs before loading a scene; a new library needs its call added here.
 */
#include "Registration.h"

#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Resource/ResourceTypes.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "Engine/EngineTypes.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "Plugins/script/SdkTypes.h"
#include "launch/SampleComponents.h"

namespace ZKPlayer {

void RegisterAllTypes() {
    Engine::RegisterEngineTypes();
    ZK::FW::RegisterFrameworkTypes();
    Norvane::RegisterUtilityTypes();
    ZK::Game::RegisterResourceTypes();
    norvanesdk::RegisterSdkTypes();
    ZK::Game::RegisterGameTypes();
    Samples::RegisterSampleTypes();
}

}  // namespace ZKPlayer
