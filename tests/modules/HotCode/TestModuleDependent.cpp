// Test module "ZKTest.Dependent": needs ZKTest.Base (a DT_NEEDED entry) and calls into it.
#include "Engine/HotCode/ModuleAbi.h"

extern "C" int ZKTestBase_Count();

namespace ZKTest::Dependent {
class User {};
}  // namespace ZKTest::Dependent

namespace {
int g_Seen = -1;
void Read() { g_Seen = ZKTestBase_Count(); }
const Engine::HotCode::ModuleStaticMethod kMethods[] = {{"Read", &Read}};
const Engine::HotCode::ModuleType kTypes[] = {{"ZKTest.Dependent.User", &typeid(ZKTest::Dependent::User), kMethods, 1}};
const Engine::HotCode::ModuleDescription kDescription{Engine::HotCode::kModuleAbiVersion, "ZKTest.Dependent", kTypes, 1};
}  // namespace

extern "C" int ZKTestDependent_Seen() { return g_Seen; }
extern "C" const Engine::HotCode::ModuleDescription* ZKDescribeModule() { return &kDescription; }
