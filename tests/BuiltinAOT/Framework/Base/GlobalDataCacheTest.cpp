// The global data cache and the two singletons.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Framework/Base/ScriptSingleton.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"

using namespace ZK::FW;

namespace {

// The stored data outlives a cache instance, so the fixture clears it both before and after each
// test.
class GlobalDataCacheTest : public ZKTest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        cache = GlobalDataCache::Instance();
        cache->Clear();
        // The identity lets the same handler be found again by -=, since a lambda cannot be
        // compared. It captures the fixture, so it must not stay subscribed after the test.
        handler = GlobalDataCache::DataChangedHandler::WithIdentity(this, [this](const std::string& k, const std::string& v) {
            seen.push_back(k + "=" + v);
        });
    }
    void TearDown() override {
        // Clear empties the data that all instances share, which CleanInstance would leave.
        // CleanInstance then drops the instance together with its subscribers.
        cache->Clear();
        cache->CleanInstance();
        FrameworkTest::TearDown();
    }

    std::shared_ptr<GlobalDataCache> cache;
    GlobalDataCache::DataChangedHandler handler;
    std::vector<std::string> seen;
};

}  // namespace

TEST_F(GlobalDataCacheTest, GetHasKeyAndSetWithoutSubscribers) {
    EXPECT_EQ(cache->Get("missing"), "");
    EXPECT_FALSE(cache->HasKey("missing"));
    cache->Set("dll_loaded", "1");
    EXPECT_EQ(cache->Get("dll_loaded"), "1");
    EXPECT_TRUE(cache->HasKey("dll_loaded"));
    EXPECT_FALSE(cache->HasKey("DLL_LOADED"));  // keys are case-sensitive
    // The same object through its interface: writes made here land in the same store.
    IKeyValueDataProvider& provider = *cache;
    provider.Set("dll_loaded", "2");
    EXPECT_EQ(provider.Get("dll_loaded"), "2");
}

TEST_F(GlobalDataCacheTest, EverySetRaisesTheEventAndRemoveOrClearRaiseNothing) {
    cache->OnDataChanged += handler;
    cache->Set("uid", "7");
    // Setting an equal value still raises the event, as there is no comparison with the old one.
    cache->Set("uid", "7");
    EXPECT_EQ(seen, (std::vector<std::string>{"uid=7", "uid=7"}));
    cache->Remove("uid");
    cache->Remove("absent");
    cache->Set("a", "1");
    cache->Clear();
    // The three entries are the two for uid and the one for a. Removing and clearing added none.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_FALSE(cache->HasKey("a"));

    cache->OnDataChanged += handler;  // twice: called twice; removed once: once
    seen.clear();
    cache->Set("k", "v");
    EXPECT_EQ(seen.size(), 2u);
    cache->OnDataChanged -= handler;
    seen.clear();
    cache->Set("k", "v");
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(GlobalDataCacheTest, AThrowingHandlerReachesTheCallerAndTheValueStays) {
    cache->OnDataChanged += GlobalDataCache::DataChangedHandler(
        [](const std::string&, const std::string&) { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(cache->Set("k", "v"), std::runtime_error);
    // The value is stored before the handlers run, so the exception does not undo it.
    EXPECT_EQ(cache->Get("k"), "v");
}

TEST_F(GlobalDataCacheTest, ANewInstanceSharesTheDataButNotTheSubscribers) {
    cache->OnDataChanged += handler;
    cache->Set("server", "s1");
    // Keeps the old instance alive. If it were freed, the new one could be given the same address
    // and the comparison below would fail by chance.
    auto before = cache;
    cache->CleanInstance();
    cache = GlobalDataCache::Instance();
    EXPECT_NE(cache, before);
    EXPECT_EQ(cache->Get("server"), "s1");
    seen.clear();
    // The handler was added to the old instance, so a change made through the new one does not
    // reach it.
    cache->Set("server", "s2");
    EXPECT_TRUE(seen.empty());
}

TEST_F(GlobalDataCacheTest, SubscriptionIsSafeFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                // The number makes each handler distinct. As i stays below 200, the threads'
                // ranges 0-199, 1000-1199 and so on do not meet, and -= removes just the handler
                // added on the line before it.
                auto h = GlobalDataCache::DataChangedHandler::WithIdentity(this, [](const std::string&, const std::string&) {},
                                                                           static_cast<uintptr_t>(t * 1000 + i));
                cache->OnDataChanged += h;
                if (i % 2) cache->OnDataChanged -= h;
            }
        });
    for (auto& th : threads) th.join();
    // Each thread removes its 100 odd handlers and leaves 100 even ones, so four threads leave
    // 400. A lost update would give another number. The count is read after the joins, when no
    // thread is still changing the list.
    EXPECT_EQ(cache->OnDataChanged.Count(), 400u);
}

namespace {

// Each test uses classes of its own. The instance is kept per class, so one left behind by a test
// cannot be found by another.
class Hud : public ScriptSingleton<Hud> {};
class Radar : public ScriptSingleton<Radar> {};
class Minimap : public ScriptSingleton<Minimap> {};

class ScriptSingletonTest : public ZKTest::PlayerTest {};

}  // namespace

TEST_F(ScriptSingletonTest, CreatesOneObjectNamedAfterTheClassThatSurvivesSceneChanges) {
    Hud* hud = Hud::Instance();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->GetSceneObject()->Name(), "Hud");
    EXPECT_EQ(Hud::Instance(), hud);
    // Objects in this scene are kept when another scene is loaded, which is how the singleton
    // survives the change.
    EXPECT_EQ(hud->GetSceneObject()->GetScene().Name(), "DontDestroyOnLoad");

    Engine::Object::DestroyImmediate(hud->GetSceneObject());
    player->RunFrame(0.016);
    EXPECT_NE(Hud::Instance(), nullptr);  // a destroyed instance reads as null: a new one is made
}

TEST_F(ScriptSingletonTest, KeepsTheFirstOfSeveralAndRefusesAnObjectNameInUse) {
    auto one = Engine::SceneObject::Create("One");
    Radar* first = one->AddComponent<Radar>();
    // With two components in the scene, Instance returns the first and logs an error saying there
    // is more than one, instead of failing.
    Engine::SceneObject::Create("Two")->AddComponent<Radar>();
    EXPECT_EQ(Radar::Instance(), first);
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error, "场景中的单例脚本数量 > 1:Radar"));

    // The object has the name the singleton would use but not its component. Instance does not
    // attach itself to it or make a second object of that name: it logs an error and returns null.
    Engine::SceneObject::Create("Minimap");
    EXPECT_EQ(Minimap::Instance(), nullptr);
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error, "场景中已存在单例脚本所挂载的游戏物体:Minimap"));
}

namespace {
class Compass : public ScriptSingleton<Compass> {};
}  // namespace

TEST_F(ScriptSingletonTest, FindsAnInstanceKeptAcrossSceneChanges) {
    auto kept = Engine::SceneObject::Create("Kept");
    Compass* compass = kept->AddComponent<Compass>();
    // This moves the object out of the ordinary scene. The search has to cover kept objects too,
    // or Instance would miss this component and create a second one.
    Engine::Object::DontDestroyOnLoad(kept.get());
    EXPECT_EQ(Compass::Instance(), compass);
}
