// Test module "ZKTest.MissingSymbol": calls a host function that no host exports.
#include "Engine/HotCode/ModuleAbi.h"

extern "C" void ZKTestHost_NotThere();

namespace ZKTest::MissingSymbol {
class Caller {};
}  // namespace ZKTest::MissingSymbol

namespace {
void Call() { ZKTestHost_NotThere(); }
const Engine::HotCode::ModuleStaticMethod kMethods[] = {{"Call", &Call}};
const Engine::HotCode::ModuleType kTypes[] = {{"ZKTest.MissingSymbol.Caller", &typeid(ZKTest::MissingSymbol::Caller), kMethods, 1}};
const Engine::HotCode::ModuleDescription kDescription{Engine::HotCode::kModuleAbiVersion, "ZKTest.MissingSymbol", kTypes, 1};
}  // namespace

extern "C" const Engine::HotCode::ModuleDescription* ZKDescribeModule() { return &kDescription; }
