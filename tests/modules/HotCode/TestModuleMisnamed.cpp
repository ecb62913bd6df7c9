// Test module "ZKTest.Misnamed": its description gives another name than the one it ships under.
#include "Engine/HotCode/ModuleAbi.h"

namespace {
const Engine::HotCode::ModuleDescription kDescription{Engine::HotCode::kModuleAbiVersion, "ZKTest.SomethingElse", nullptr, 0};
}  // namespace

extern "C" const Engine::HotCode::ModuleDescription* ZKDescribeModule() { return &kDescription; }
