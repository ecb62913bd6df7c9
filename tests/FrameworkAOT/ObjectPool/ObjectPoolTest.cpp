// The utility pools and singleton.
#include <gtest/gtest.h>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "FrameworkAOT/ObjectPool/ObjectPool.h"
#include "FrameworkAOT/ObjectPool/SceneObjectPool.h"
#include "FrameworkAOT/Utility/Singleton.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using Engine::LogType;

namespace {

// Exercises three helpers: a pool of shared pointers that hands out the last one released, a pool
// of scene-object copies made from a template, and a singleton created on first use. The plain
// pool takes get and release callbacks, which write the item's number into a list so their order
// can be checked. The scene tests need the component types registered and a player built, which
// their fixture does before each test. Captured engine log lines show which misuse is reported.
struct Item {
    int uses = 0;
};

TEST(ObjectPool, TakesBackWhatWasReleasedLastFirst) {
    Engine::LogCapture capture;
    std::vector<std::string> calls;
    Norvane::ObjectPool<Item> pool([&](const std::shared_ptr<Item>& i) { calls.push_back("get" + std::to_string(i->uses)); },
                                   [&](const std::shared_ptr<Item>& i) { calls.push_back("rel" + std::to_string(i->uses)); });
    // An empty pool does not build an item by itself; Get throws until something has been released
    // into it.
    EXPECT_THROW(pool.Get(), std::out_of_range);
    auto a = std::make_shared<Item>(Item{1});
    auto b = std::make_shared<Item>(Item{2});
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.countInactive(), 2);
    EXPECT_EQ(pool.countAll(), 0);
    // Both items were made outside the pool, so countAll stays 0 while two lie inactive: 0 - 2 =
    // -2.
    EXPECT_EQ(pool.countActive(), -2);
    EXPECT_EQ(pool.Get(), b);
    EXPECT_EQ(pool.Get(), a);
    EXPECT_EQ(calls, (std::vector<std::string>{"rel1", "rel2", "get2", "get1"}));
    EXPECT_EQ(capture.Size(), 0u);

    // Releasing the object on top again is reported and refused, so no two callers get the same object.
    pool.Release(a);
    // Here a lies on top of the pool, so this second release logs one error and leaves the
    // inactive count at 1. The single Get that follows empties the pool again.
    pool.Release(a);
    EXPECT_EQ(capture.Messages(LogType::Error),
              (std::vector<std::string>{"Internal error. Trying to destroy object that is already released to pool."}));
    EXPECT_EQ(pool.countInactive(), 1);
    EXPECT_EQ(pool.Get(), a);
    EXPECT_THROW(pool.Get(), std::out_of_range);

    // Without callbacks the pool must still store and return items, so neither step may call an
    // absent function.
    Norvane::ObjectPool<Item> bare;
    bare.Release(a);
    EXPECT_EQ(bare.Get(), a);
}

class Tagged : public Engine::ScriptComponent {
public:
    std::string tag = "default";
    // Three states: 0 means Awake never ran, 1 that it ran with the template's tag already in
    // place, and -1 that it saw some other value.
    int awakeSawTag = 0;
    // The tag is declared as a field under its own name; the tests below expect a copy to carry
    // the template's value instead of "default".
    void DeclareFields(Engine::Fields& f) override { f.Field("tag", tag); }
    void Awake() override { awakeSawTag = tag == "template" ? 1 : -1; }
};

struct ScenePoolFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture capture;
    std::unique_ptr<Engine::Player> player;
    void SetUp() override {
        Norvane::RegisterUtilityTypes();
        Engine::RegisterType<Tagged>("Test.Tagged").Base<Engine::ScriptComponent>();
        auto c = ZKTest::ManualPlayerConfig(dir);
        player = std::make_unique<Engine::Player>(c);
    }
};

TEST_F(ScenePoolFixture, CopiesAreParkedFarAwayAndHandedOutLastFirst) {
    auto root = Engine::SceneObject::Create("PoolRoot");
    // The parent is moved and scaled, and the template gets a scale of its own, so that a copy
    // picking up either one would fail the placement checks below.
    root->GetTransform().SetPosition({5, 0, 0});
    root->GetTransform().SetLocalScale({2, 2, 2});
    auto original = Engine::SceneObject::Create("Bullet");
    original->AddComponent<Tagged>()->tag = "template";
    auto child = Engine::SceneObject::Create("Trail");
    child->GetTransform().SetParent(&original->GetTransform());
    original->GetTransform().SetLocalScale({3, 3, 3});

    Norvane::SceneObjectPool pool("bullets", original.get(), 3, &root->GetTransform());
    EXPECT_EQ(pool.AvailableCount(), 3);
    EXPECT_EQ(root->GetTransform().ChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        Engine::SceneObject& copy = root->GetTransform().GetChild(i)->GetSceneObject();
        EXPECT_EQ(copy.Name(), "Bullet(Clone)");
        Tagged* t = copy.GetComponent<Tagged>();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tag, "template");
        EXPECT_EQ(t->awakeSawTag, 1);  // woke with its fields in place
        EXPECT_NE(copy.GetTransform().Find("Trail"), nullptr);
        Engine::Vector3 p = copy.GetTransform().Position();
        // Position is the world position under a parent at x = 5 with scale 2, so the local x is
        // (10000 - 5) / 2 = 4997.5. Floats near 10000 are about 0.001 apart, hence the loose
        // tolerance.
        EXPECT_NEAR(p.x, 10000, 1e-2);
        EXPECT_NEAR(p.y, 10000, 1e-2);
        EXPECT_NEAR(p.z, 10000, 1e-2);
        // The local scale is one, neither the template's 3 nor the parent's 2.
        EXPECT_EQ(copy.GetTransform().LocalScale(), Engine::Vector3::One());
        EXPECT_EQ(copy.GetTransform().Rotation(), Engine::Quaternion::Identity());
    }

    // A set drops duplicates, so a size of 4 after four requests proves that no object was handed
    // out twice.
    std::set<Engine::SceneObject*> handed;
    for (int i = 0; i < 4; ++i) {
        Engine::SceneObject* o = pool.NextAvailableObject();
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->ActiveSelf());
        handed.insert(o);
    }
    EXPECT_EQ(handed.size(), 4u);  // the fourth one was made on demand
    EXPECT_EQ(pool.AvailableCount(), 0);

    Engine::SceneObject* back = *handed.begin();
    // Detaching and moving the object first makes visible what a return does: a refused one leaves
    // this position alone, an accepted one puts the object back under the root.
    back->GetTransform().SetParent(nullptr);
    back->GetTransform().SetPosition({1, 2, 3});
    pool.ReturnObjectToPool("Bullets", back);  // names are exact
    EXPECT_EQ(capture.Messages(LogType::Error), (std::vector<std::string>{"Trying to add object to incorrect pool bullets "}));
    EXPECT_EQ(back->GetTransform().Position(), (Engine::Vector3{1, 2, 3}));
    EXPECT_EQ(pool.AvailableCount(), 0);

    pool.ReturnObjectToPool("bullets", back);
    EXPECT_EQ(back->GetTransform().Parent(), &root->GetTransform());
    EXPECT_TRUE(back->ActiveSelf());  // parked as it was
    EXPECT_EQ(pool.NextAvailableObject(), back);

    // A parked copy that was destroyed is never handed out.
    pool.ReturnObjectToPool("bullets", back);
    Engine::Object::DestroyImmediate(back);
    Engine::SceneObject* fresh = pool.NextAvailableObject();
    EXPECT_NE(fresh, back);
    EXPECT_FALSE(Engine::IsNull(fresh));
}

TEST_F(ScenePoolFixture, AnInactiveTemplateGivesInactiveCopiesUntilHandedOut) {
    auto original = Engine::SceneObject::Create("Hidden");
    original->AddComponent<Tagged>()->tag = "template";
    original->SetActive(false);
    // With size 0 nothing is built up front, and a null parent is accepted; the first request has
    // to make the copy.
    Norvane::SceneObjectPool pool("hidden", original.get(), 0, nullptr);
    EXPECT_EQ(pool.AvailableCount(), 0);
    Engine::SceneObject* o = pool.NextAvailableObject();
    EXPECT_TRUE(o->ActiveSelf());
    // Although the template is inactive, Awake has run by the time the copy is handed out, and it
    // saw the copied tag.
    EXPECT_EQ(o->GetComponent<Tagged>()->awakeSawTag, 1);
}

struct Config : Norvane::Singleton<Config> {
    int value = 0;
};

TEST(Singleton, OneInstanceUntilCleaned) {
    auto first = Config::Instance();
    first->value = 5;
    EXPECT_EQ(Config::Instance(), first);
    first->CleanInstance();
    auto second = Config::Instance();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->value, 0);
    EXPECT_EQ(first->value, 5);  // a holder keeps the old one
    // The instance is shared by the whole process, so it is dropped here and does not outlive the
    // test.
    second->CleanInstance();
}

}  // namespace
