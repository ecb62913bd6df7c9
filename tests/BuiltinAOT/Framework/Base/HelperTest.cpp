// The helper-component factory: a helper by type name, or the custom helper itself or a copy of it.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/Helper.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "Engine/Scene.h"

using namespace ZK::FW;

namespace {

// A component with one serialized field. A freshly made helper has the tag "default", so reading
// "mine" on a helper proves that its data came from the scene file.
class HelperBase : public Engine::ScriptComponent {
public:
    std::string tag = "default";
    void DeclareFields(Engine::Fields& f) override { f.Field("tag", tag); }
};
class SpecialHelper : public HelperBase {};
// Registered like the other types but not derived from HelperBase, so a lookup by name succeeds
// and only the type check can refuse it.
class Unrelated : public Engine::ScriptComponent {};

class HelperTest : public ZKTest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // These registered names are the strings that the scene JSON and CreateHelper look up, and
        // the Base calls repeat the C++ inheritance for the engine.
        Engine::RegisterType<HelperBase>("Test.Helper.HelperBase").Base<Engine::ScriptComponent>();
        Engine::RegisterType<SpecialHelper>("Test.Helper.SpecialHelper").Base<HelperBase>();
        Engine::RegisterType<Unrelated>("Test.Helper.Unrelated").Base<Engine::ScriptComponent>();
    }
};

}  // namespace

TEST_F(HelperTest, CustomHelperInALoadedSceneIsUsedForIndexZeroAndCopiedOtherwise) {
    dir.Write("scenes/Helpers.scene.json",
              R"({"objects": [{"name": "Custom", "components": [{"type": "Test.Helper.HelperBase", "fields": {"tag": "mine"}}]}]})");
    Engine::SceneManager::LoadScene("Helpers");
    Engine::SceneObject* custom = Engine::SceneObject::Find("Custom");
    ASSERT_NE(custom, nullptr);
    auto* helper = custom->GetComponent<HelperBase>();

    // With the index left out, the custom helper itself comes back, not a copy.
    EXPECT_EQ(Helper::CreateHelper<HelperBase>("", helper), helper);
    // Index 1 gives a separate component on a cloned scene object, with the tag carried over from
    // the original.
    HelperBase* copy = Helper::CreateHelper<HelperBase>("", helper, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, helper);
    EXPECT_EQ(copy->tag, "mine");
    EXPECT_EQ(copy->GetSceneObject()->Name(), "Custom(Clone)");
}

TEST_F(HelperTest, HelperByTypeNameAndItsWarnings) {
    // Asked for as HelperBase but named as the derived type; the cast below shows that the named
    // type was really built.
    HelperBase* made = Helper::CreateHelper<HelperBase>("Test.Helper.SpecialHelper", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<SpecialHelper*>(made), nullptr);
    EXPECT_EQ(made->GetSceneObject()->Name(), "New Game Object");

    // Each of these three failures returns null and logs one line instead of throwing, so the log
    // below lists them in call order.
    EXPECT_EQ(Helper::CreateHelper<HelperBase>("", nullptr), nullptr);
    EXPECT_EQ(Helper::CreateHelper<HelperBase>("Test.Helper.Missing", nullptr), nullptr);
    EXPECT_EQ(Helper::CreateHelper<HelperBase>("Test.Helper.Unrelated", nullptr), nullptr);
    EXPECT_EQ(FrameworkLog(), (std::vector<std::string>{
                                  "You must set custom helper with 'Test.Helper.HelperBase' type first.",
                                  "Can not find helper type 'Test.Helper.Missing'.",
                                  "Type 'Test.Helper.HelperBase' is not assignable from 'Test.Helper.Unrelated'.",
                              }));
}
