#pragma once
// The sample game's module description: what the host registers for "Assembly-Game". Built as a hot-update
// module, the shared object exports it as ZKDescribeModule; linked statically (hot code off, tests),
// RegisterStaticGameModule registers the same description under the module's name.
#include "Engine/HotCode/ModuleAbi.h"
#include "Engine/HotCode/ModuleRuntime.h"

namespace Samples {

const Engine::HotCode::ModuleDescription& GameModuleDescription();
Engine::HotCode::ModuleLoadResult RegisterStaticGameModule();

}  // namespace Samples
