// The engine's object copy.
#include <gtest/gtest.h>

#include "Engine/EngineTypes.h"
#include "Engine/Instantiate.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

namespace {

// Builds an "Enemy" with a "Weapon" child, copies it with Instantiate and inspects the copy.
// Counter makes the order of copying visible: start is declared as a field and is carried over,
// while awakeValue is not declared and changes only when Awake runs. The engine types and Counter
// are registered before the copy is made.
class Counter : public Engine::ScriptComponent {
public:
    int start = 0;
    int awakeValue = -1;
    void DeclareFields(Engine::Fields& f) override { f.Field("start", start); }
    void Awake() override { awakeValue = start; }
};

// Not passed to RegisterType, so Instantiate leaves it out of the copy and logs a warning.
class Unregistered : public Engine::Component {};

TEST(Instantiate, CopiesTheHierarchyWithItsFields) {
    Engine::RegisterEngineTypes();
    Engine::RegisterType<Counter>("Test.InstantiateCounter").Base<Engine::ScriptComponent>();
    ZKTest::TempDir dir;
    Engine::LogCapture capture;
    auto c = ZKTest::ManualPlayerConfig(dir);
    Engine::Player player(c);

    auto original = Engine::SceneObject::Create("Enemy");
    original->SetLayer(3);
    original->SetTag("Foe");
    original->GetTransform().SetLocalPosition({1, 2, 3});
    original->AddComponent<Counter>()->start = 7;
    original->AddComponent<Unregistered>();
    auto weapon = Engine::SceneObject::Create("Weapon");
    weapon->GetTransform().SetParent(&original->GetTransform(), false);
    // The child is inactive before its Counter is added, so neither the original nor the copied
    // component gets to wake.
    weapon->SetActive(false);
    auto* disabled = weapon->AddComponent<Counter>();
    disabled->start = 9;
    disabled->SetEnabled(false);

    auto copy = Engine::Instantiate(*original);
    EXPECT_EQ(copy->Name(), "Enemy(Clone)");
    EXPECT_EQ(copy->Layer(), 3);
    EXPECT_EQ(copy->Tag(), "Foe");
    EXPECT_EQ(copy->GetTransform().LocalPosition(), (Engine::Vector3{1, 2, 3}));
    EXPECT_TRUE(copy->ActiveSelf());
    auto* counter = copy->GetComponent<Counter>();
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->awakeValue, 7);  // woke with its field already set
    EXPECT_EQ(copy->GetComponent<Unregistered>(), nullptr);
    // Exactly one warning: the skipped component is reported once, and the rest of the hierarchy
    // is copied without any.
    EXPECT_EQ(capture.Count(Engine::LogType::Warning), 1u);

    // Found under its plain name: the "(Clone)" suffix goes to the root of the copy, not to its
    // children.
    Engine::Transform* w = copy->GetTransform().Find("Weapon");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->GetSceneObject().ActiveSelf());
    auto* copied = w->GetSceneObject().GetComponent<Counter>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->start, 9);
    EXPECT_FALSE(copied->Enabled());
    EXPECT_EQ(copied->awakeValue, -1);  // inactive: not woken
}

}  // namespace
