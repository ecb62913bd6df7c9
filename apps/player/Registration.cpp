#include "Registration.h"

#include "Engine/EngineTypes.h"

namespace ZKPlayer {

void RegisterAllTypes() { Engine::RegisterEngineTypes(); }

}  // namespace ZKPlayer
