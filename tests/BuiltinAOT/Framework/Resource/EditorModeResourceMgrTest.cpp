// The editor-mode resource manager: simulated delays by mode, the per-frame limit, assets read from the
// project folder, the awaitable load, scenes through the engine's loader, and clearing.
#include <gtest/gtest.h>

#include <algorithm>

#include "BuiltinAOT/Framework/Resource/EditorModeResourceMgr.h"
#include "BuiltinAOT/Framework/Resource/ResourceTestSupport.h"
#include "Engine/PrefabAsset.h"
#include "Engine/Scene.h"
#include "Engine/TextAsset.h"

using namespace ZK::FW;
using Mode = EditorModeResourceMgr::SimulateAsyncDelayMode;

namespace {

// The tests queue loads on the manager, move this clock by hand, run a frame and look at what the
// callbacks stored. The manager reads the time through TestClock, so a simulated delay passes only
// when Advance is called, while Frame gives the manager the update in which due loads complete.
// Record turns successes and failures into entries of one result list, in the order they arrive.
// Scene loads go through the engine instead, and their test runs frames until the callbacks have
// reported.
EditorModeResourceMgr::UtcTime g_Now{};
EditorModeResourceMgr::UtcTime TestClock() { return g_Now; }
// The cast is needed because a floating-point duration does not convert implicitly to the clock's
// integer ticks; any fraction of a tick is cut off.
void Advance(double seconds) {
    g_Now += std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

// A success has an asset, a duration and an empty error. A failure has a null asset, the error
// text and the duration -1.
struct Result {
    std::string path;
    std::shared_ptr<Engine::Object> asset;
    std::string error;
    float duration = -1;
    std::any userData;
};

class EditorModeResourceMgrTest : public ZKTest::ResourceTest {
protected:
    // The config must be complete before StartPlayer, which builds the player from it. The test
    // clock goes in before the manager exists, so the manager never runs on another one.
    void SetUp() override {
        ResourceTest::SetUp();
        config.isEditor = true;
        config.platform = Engine::RuntimePlatform::LinuxEditor;
        // Asset paths start with "Assets/", so they resolve against the parent of this folder,
        // "project".
        config.dataPath = (dir / "project/Assets").string();
        EditorModeResourceMgr::SetUtcClock(&TestClock);
        StartPlayer();
        AddDriver();
        auto loader = Engine::SceneObject::Create("EditorResLoader");
        mgr = loader->AddComponent<EditorModeResourceMgr>();
        roots.push_back(loader);
        // The delay is the first value plus a random part between the other two, so here it is
        // exactly 0.1 s.
        mgr->SetDelays(0.1f, 0, 0);
        dir.Write("project/Assets/Config/a.txt", "alpha");
        dir.Write("project/Assets/UI/Panel.prefab", R"({"objects": [{"name": "Panel"}]})");
    }
    // The clock is static and would carry over into later tests, so it is taken out here.
    void TearDown() override {
        EditorModeResourceMgr::SetUtcClock(nullptr);
        ResourceTest::TearDown();
    }
    // The callbacks capture the fixture and append to its list, so each call can hand out a new,
    // independent set.
    LoadAssetCallbacks Record() {
        return LoadAssetCallbacks(
            [this](const std::string& p, const std::shared_ptr<Engine::Object>& a, float d, const std::any& u) {
                results.push_back({p, a, "", d, u});
            },
            [this](const std::string& p, const std::string& e, const std::any& u) {
                results.push_back({p, nullptr, e, -1, u});
            });
    }
    void Frame() { player->RunFrame(1.0 / 60.0); }

    EditorModeResourceMgr* mgr = nullptr;
    std::vector<Result> results;
};

TEST_F(EditorModeResourceMgrTest, SameFileOnceDelaysOnlyTheFirstLoadOfAPath) {
    EXPECT_FALSE(mgr->AssetBundleMode());
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Config/a.txt", Record(), std::string("u1"));
    Advance(0.05);
    Frame();
    EXPECT_TRUE(results.empty()) << "still within the simulated delay";
    // The two steps of 0.05 s add up to the full delay of 0.1 s, which is also the duration
    // reported.
    Advance(0.05);
    Frame();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].path, "Assets/Config/a.txt");
    EXPECT_NEAR(results[0].duration, 0.1f, 1e-4);
    EXPECT_EQ(std::any_cast<std::string>(results[0].userData), "u1");
    auto text = std::dynamic_pointer_cast<Engine::TextAsset>(results[0].asset);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "alpha");
    EXPECT_EQ(mgr->GetCachedAsset("Assets/Config/a.txt"), results[0].asset);

    // The clock does not move before the next frame, so this load can complete only if its delay
    // is zero.
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Config/a.txt", Record(), {});
    Frame();
    ASSERT_EQ(results.size(), 2u) << "the second load of the path completes at the next update";
    EXPECT_EQ(results[1].asset, results[0].asset);

    // Unloading drops the cached asset and also the memory that the path was loaded, so the next
    // load counts as a first one.
    mgr->UnloadAsset(results[0].asset.get());
    EXPECT_EQ(mgr->GetCachedAsset("Assets/Config/a.txt"), nullptr);
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Config/a.txt", Record(), {});
    Frame();
    EXPECT_EQ(results.size(), 2u) << "delayed again after the unload";
    Advance(0.1);
    Frame();
    EXPECT_EQ(results.size(), 3u);
}

TEST_F(EditorModeResourceMgrTest, EveryRequestIsDelayedAndAMissingAssetFailsAfterItsDelay) {
    mgr->SetSimulateAsyncDelayMode(Mode::EveryRequest);
    mgr->SetDelays(0.1f, 0.2f, 0.4f);
    // The delay is random, so the range 0.1 + 0.2 to 0.1 + 0.4 is sampled several times.
    for (int i = 0; i < 20; ++i) {
        float d = mgr->CalculateDelaySeconds("x");
        EXPECT_GE(d, 0.3f);
        EXPECT_LE(d, 0.5f);
    }
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/none.txt", Record(), 5);
    // 0.29 s is below the shortest delay of 0.3 s, and 0.29 + 0.21 reaches the longest of 0.5 s,
    // so the outcome does not depend on the random part.
    Advance(0.29);
    Frame();
    EXPECT_TRUE(results.empty());
    Advance(0.21);
    Frame();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, "找不到");
    EXPECT_EQ(std::any_cast<int>(results[0].userData), 5);
    // The wrong type fails too, and so does a path that leaves the project folder.
    dir.Write("secret.txt", "outside");
    mgr->SetSimulateAsyncDelayMode(Mode::FullSpeed);
    mgr->LoadAssetAsync<Engine::PrefabAsset>("Assets/Config/a.txt", Record(), {});
    // Taken from the project folder, this path leads to the file just written. The load therefore
    // fails because the path leaves the folder, not because the file is missing.
    mgr->LoadAssetAsync<Engine::TextAsset>("../secret.txt", Record(), {});
    // A null type sets no type condition, unlike the prefab request above, which fails on an
    // existing text file.
    mgr->LoadAssetAsync(nullptr, "Assets/UI/Panel.prefab", Record(), {});
    Frame();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[1].error, "找不到");
    EXPECT_EQ(results[2].error, "找不到");
    EXPECT_TRUE(std::dynamic_pointer_cast<Engine::PrefabAsset>(results[3].asset)) << "any type: a prefab";
}

TEST_F(EditorModeResourceMgrTest, FullSpeedCompletesEverythingInOneUpdateOtherwiseFiftyPerFrame) {
    mgr->SetSimulateAsyncDelayMode(Mode::FullSpeed);
    // The index travels as user data, so the last result shows whether the queue order was kept.
    for (int i = 0; i < 200; ++i) mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Config/a.txt", Record(), i);
    Frame();
    EXPECT_EQ(results.size(), 200u);
    EXPECT_EQ(std::any_cast<int>(results[199].userData), 199) << "in the order queued";

    results.clear();
    mgr->SetSimulateAsyncDelayMode(Mode::EveryRequest);
    // With zero delays all 120 loads are due at once and only the frame limit holds them back: 50,
    // then 100, then 120 in total.
    mgr->SetDelays(0, 0, 0);
    for (int i = 0; i < 120; ++i) mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Config/a.txt", Record(), i);
    Frame();
    EXPECT_EQ(results.size(), 50u);
    Frame();
    EXPECT_EQ(results.size(), 100u);
    Frame();
    EXPECT_EQ(results.size(), 120u);
    EXPECT_EQ(mgr->QueuedLoadCount(), 0);
}

TEST_F(EditorModeResourceMgrTest, TheOtherOperations) {
    // The synchronous loads return null even though the file exists; this manager delivers assets
    // only through the asynchronous calls.
    EXPECT_EQ(mgr->LoadAsset<Engine::TextAsset>("Assets/Config/a.txt"), nullptr);
    EXPECT_EQ(mgr->LoadAsset(Engine::TypeOf<Engine::TextAsset>(), "Assets/Config/a.txt"), nullptr);
    // No such file was written: the task is complete on return and gives the path back unchecked.
    auto video = mgr->LoadVideoAsync("any/where.mp4");
    ASSERT_TRUE(video.IsCompleted());
    EXPECT_EQ(video.GetResult(), "any/where.mp4");
    EXPECT_TRUE(mgr->CheckAssetExists("Assets/Config/a.txt"));
    EXPECT_FALSE(mgr->CheckAssetExists("Assets/Config/b.txt"));
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/Config/a.txt"));
    auto init = mgr->Init(IResourceMgr::EVerifyLevel::Middle);
    ASSERT_TRUE(init.IsCompleted());
    EXPECT_TRUE(init.GetResult());

    // AbortLoadingTask only logs: the queued load still completes.
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Config/a.txt", Record(), {});
    mgr->AbortLoadingTask();
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "EditorModeResourceMgr AbortLoadingTask 没有实现。"));
    // This is the first asynchronous load of the path in this test, so it still has to wait out
    // the full delay.
    Advance(0.1);
    Frame();
    EXPECT_EQ(results.size(), 1u);

    // The awaitable load.
    auto load = [this]() -> Engine::Task<std::shared_ptr<Engine::TextAsset>> {
        co_return co_await mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Config/a.txt");
    };
    // The coroutine reaches the captured fixture through the lambda object, so that object must
    // live until the task ends; a temporary lambda would not. One frame is enough because the path
    // was loaded before.
    auto task = load();
    Frame();
    ASSERT_TRUE(task.IsCompleted());
    ASSERT_TRUE(task.GetResult());
    EXPECT_EQ(task.GetResult()->text(), "alpha");

    // DeInit drops what is queued and cached without calling back.
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Config/a.txt", Record(), {});
    mgr->DeInit();
    // The path has no delay left, so this frame would have completed the load if it were still
    // queued.
    Frame();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(mgr->GetCachedAsset("Assets/Config/a.txt"), nullptr);
    EXPECT_FALSE(mgr->GetCachedBinary("Assets/Config/a.txt").has_value());
}

TEST_F(EditorModeResourceMgrTest, ScenesLoadAndUnloadThroughTheEngine) {
    dir.Write("scenes/Battle.scene.json", R"({"name": "Battle", "objects": [{"name": "Arena"}]})");
    std::vector<std::string> trace;
    LoadSceneCallbacks load([&](const std::string& p, float, const std::any&) { trace.push_back("loaded " + p); },
                            [&](const std::string& p, const std::any&) { trace.push_back("load failed " + p); });
    UnloadSceneCallbacks unload([&](const std::string& p, const std::any&) { trace.push_back("unloaded " + p); },
                                [&](const std::string& p, const std::any&) { trace.push_back("unload failed " + p); });
    mgr->LoadSceneAsync("Battle", load, {});
    mgr->LoadSceneAsync("Nowhere", load, {});
    // The two loads are independent: each reports once, in whichever order they end.
    ZKTest::RunFramesUntil(*player, [&] { return trace.size() == 2; });
    // Sorting makes the order predictable: "load failed" comes before "loaded" because a space
    // sorts before a letter.
    std::sort(trace.begin(), trace.end());
    EXPECT_EQ(trace, (std::vector<std::string>{"load failed Nowhere", "loaded Battle"}));
    EXPECT_TRUE(Engine::SceneManager::GetSceneByName("Battle").IsLoaded());
    EXPECT_NE(Engine::SceneObject::Find("Arena"), nullptr);

    mgr->UnloadScene("Battle", unload, {});
    mgr->UnloadScene("Nowhere", unload, {});
    ZKTest::RunFramesUntil(*player, [&] { return trace.size() == 4; });
    // Only the new entries are sorted, so the two load results already checked stay in front.
    std::sort(trace.begin() + 2, trace.end());
    EXPECT_EQ(trace[2], "unload failed Nowhere");
    EXPECT_EQ(trace[3], "unloaded Battle");
    // After the unload the lookup by name gives an invalid scene, not a valid one that is merely
    // not loaded.
    EXPECT_FALSE(Engine::SceneManager::GetSceneByName("Battle").IsValid());
}

}  // namespace
