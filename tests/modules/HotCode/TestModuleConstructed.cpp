// Test module "ZKTest.Constructed": tells the host when its static constructor runs, i.e. when the dynamic
// loader mapped it.
#include "Engine/HotCode/ModuleAbi.h"

extern "C" void ZKTestHost_Constructed();

namespace ZKTest::Constructed {
class Marker {};
}  // namespace ZKTest::Constructed

namespace {
struct Announce {
    Announce() { ZKTestHost_Constructed(); }
} g_Announce;
const Engine::HotCode::ModuleType kTypes[] = {{"ZKTest.Constructed.Marker", &typeid(ZKTest::Constructed::Marker), nullptr, 0}};
const Engine::HotCode::ModuleDescription kDescription{Engine::HotCode::kModuleAbiVersion, "ZKTest.Constructed", kTypes, 1};
}  // namespace

extern "C" const Engine::HotCode::ModuleDescription* ZKDescribeModule() { return &kDescription; }
