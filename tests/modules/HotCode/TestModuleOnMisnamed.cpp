// Test module "ZKTest.OnMisnamed": links against ZKTest.Misnamed, a module the host refuses to register.
#include "Engine/HotCode/ModuleAbi.h"

namespace {
const Engine::HotCode::ModuleDescription kDescription{Engine::HotCode::kModuleAbiVersion, "ZKTest.OnMisnamed", nullptr, 0};
}  // namespace

extern "C" const Engine::HotCode::ModuleDescription* ZKDescribeModule() { return &kDescription; }
