// Test module "ZKTest.Base": a counter other modules link against, and one host call (the engine's log).
#include "Engine/HotCode/ModuleAbi.h"
#include "Engine/Log.h"

namespace ZKTest::Base {
class Counter {};
}  // namespace ZKTest::Base

namespace {
int g_Count = 0;
void Bump() {
    ++g_Count;
    Engine::Debug::Log("ZKTest.Base bumped");
}
const Engine::HotCode::ModuleStaticMethod kMethods[] = {{"Bump", &Bump}};
const Engine::HotCode::ModuleType kTypes[] = {{"ZKTest.Base.Counter", &typeid(ZKTest::Base::Counter), kMethods, 1}};
const Engine::HotCode::ModuleDescription kDescription{Engine::HotCode::kModuleAbiVersion, "ZKTest.Base", kTypes, 1};
}  // namespace

extern "C" int ZKTestBase_Count() { return g_Count; }
extern "C" const Engine::HotCode::ModuleDescription* ZKDescribeModule() { return &kDescription; }
