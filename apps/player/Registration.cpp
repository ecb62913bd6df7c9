#include "Registration.h"

#include "BuiltinAOT/Framework/Base/FrameworkTypes.h"
#include "Engine/EngineTypes.h"
#include "launch/SampleComponents.h"

namespace ZKPlayer {

void RegisterAllTypes() {
    Engine::RegisterEngineTypes();
    ZK::FW::RegisterFrameworkTypes();
    Samples::RegisterSampleTypes();
}

}  // namespace ZKPlayer
