#include "Registration.h"

#include "BuiltinAOT/Framework/Base/FrameworkTypes.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/ResourceTypes.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "Engine/EngineTypes.h"
#include "FrameworkAOT/Utility/UtilityTypes.h"
#include "Plugins/script/SDK/RegisterSdkTypes.h"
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
