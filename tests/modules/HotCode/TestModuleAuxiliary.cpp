// Test module "ZKTest.Auxiliary": an ordinary module whose dynamic section also names an auxiliary library
// (ZKTest.Filtee.so) and a search path where that library lies; the runtime must refuse it unopened.
#include "Engine/HotCode/ModuleAbi.h"

namespace {
const Engine::HotCode::ModuleDescription kDescription{Engine::HotCode::kModuleAbiVersion, "ZKTest.Auxiliary", nullptr, 0};
}  // namespace

extern "C" const Engine::HotCode::ModuleDescription* ZKDescribeModule() { return &kDescription; }
