// Types by name over the type registry, with the per-name cache.
#include <gtest/gtest.h>

#include <algorithm>

#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Utility/Utility.Assembly.h"
#include "support/OwnProcess.h"

using ZK::FW::Utility::Assembly;

namespace {
// Two empty types that only get a name when a test registers them at run time, so a look-up can
// miss first and hit later. LateType is registered without an assembly name, ModuleType under
// "Test.HotModule".
struct LateType : Engine::Typed {};
struct ModuleType : Engine::Typed {};
}  // namespace

TEST(UtilityAssembly, EmptyNameThrowsAndFoundTypesAreCached) {
    ZK::FW::RegisterFrameworkTypes();
    try {
        Assembly::GetType("");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Type name is invalid.");
    }
    const Engine::Type* manager = Assembly::GetType("ZK.FW.EventManager");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, Engine::TypeOf<ZK::FW::EventManager>());
    // Types are compared by address: each spelling of the name has to lead to the one registered
    // object.
    EXPECT_EQ(Assembly::GetType("ZK.FW.EventManager"), manager);
    EXPECT_EQ(Assembly::GetType("ZK.FW.EventManager", "Main"), manager);
    EXPECT_EQ(Assembly::GetType("ZK.FW.EventManager", "Elsewhere"), manager);  // falls back to the plain search
    EXPECT_EQ(Assembly::GetType("ZK.FW.EventManager, Main"), manager);
}

TEST(UtilityAssembly, MissIsNotCachedAndLateAssembliesNeedTheirName) {
    // A process of its own: the types it registers stay registered for the process.
    ZKTest::InOwnProcess([] {
        const auto assemblies = Assembly::GetAssemblies();  // taken before the module below registers
        EXPECT_EQ(Assembly::GetType("Test.Late.Type"), nullptr);
        Engine::RegisterType<LateType>("Test.Late.Type");
        EXPECT_NE(Assembly::GetType("Test.Late.Type"), nullptr);  // searched again after the miss

        Engine::RegisterType<ModuleType>("Test.Module.Entry").Assembly("Test.HotModule");
        EXPECT_EQ(std::count(assemblies.begin(), assemblies.end(), "Test.HotModule"), 0);
        // Asked before the two look-ups that name the assembly, so nothing they cache could answer
        // it. The bare name does not reach "Test.HotModule"; the assembly has to be given as an
        // argument or after the comma.
        EXPECT_EQ(Assembly::GetType("Test.Module.Entry"), nullptr);
        EXPECT_EQ(Assembly::GetType("Test.Module.Entry", "Test.HotModule"), Engine::TypeOf<ModuleType>());
        EXPECT_EQ(Assembly::GetType("Test.Module.Entry, Test.HotModule"), Engine::TypeOf<ModuleType>());

        // The list starts with a null entry, so a count of zero afterwards shows that GetTypes
        // drops the old contents.
        std::vector<const Engine::Type*> types{nullptr};
        Assembly::GetTypes(types);
        EXPECT_EQ(std::count(types.begin(), types.end(), nullptr), 0);
        EXPECT_EQ(std::count(types.begin(), types.end(), Engine::TypeOf<ModuleType>()), 0);
        // Exactly one, so the repeated look-ups above left no duplicate.
        EXPECT_EQ(std::count(types.begin(), types.end(), Engine::TypeOf<LateType>()), 1);
    });
}
