// The bundle resource manager's loads and their bookkeeping: every load form, the unload codes, failed and
// mistyped loads, loads abandoned by AbortLoadingTask, videos, and scenes through the scene manager.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneSuccessEventArgs.h"
#include "BuiltinAOT/Framework/Scene/SceneMgr.h"
#include "BuiltinAOT/Framework/Scene/UnloadSceneSuccessEventArgs.h"
#include "BundleTestSupport.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/PrefabAsset.h"
#include "Engine/Scene.h"
#include "Engine/SceneObject.h"
#include "Engine/TextAsset.h"

using namespace BundleTest;
using namespace ZK::FW;
namespace fs = std::filesystem;

namespace {

// What one callback of a load reported. A failure has a null asset and an error text; `failed`
// tells the two callbacks apart without relying on either.
struct Outcome {
    std::string path;
    std::shared_ptr<Engine::Object> asset;
    std::string error;
    bool failed = false;
    std::any userData;
};

class BundleResourceMgrLoadTest : public BundleFixture {
protected:
    // The load tests start from an initialised manager. If the assertion fails here, gtest does
    // not run the test body.
    void SetUp() override {
        BundleFixture::SetUp();
        StartManager();
        ASSERT_TRUE(InitAndWait());
    }
    // Builds a fresh pair of callbacks that both append to `outcomes`, so tests can wait for a
    // number of answers, whichever way they went.
    LoadAssetCallbacks Record() {
        return LoadAssetCallbacks(
            [this](const std::string& p, const std::shared_ptr<Engine::Object>& a, float, const std::any& u) {
                outcomes.push_back({p, a, "", false, u});
            },
            [this](const std::string& p, const std::string& e, const std::any& u) {
                outcomes.push_back({p, nullptr, e, true, u});
            });
    }
    // In order of completion, which need not be the order of the calls.
    std::vector<Outcome> outcomes;
};

TEST_F(BundleResourceMgrLoadTest, EachLoadIsBalancedByOneUnloadAndTheCodesTellWhatWentWrong) {
    // Three forms of load, by template type, by runtime type and asynchronous, give the same
    // object but leave three records.
    auto first = mgr->LoadAsset<Engine::TextAsset>("Assets/Common/shared.txt");
    auto second = mgr->LoadAsset(Engine::TypeOf<Engine::TextAsset>(), "Assets/Common/shared.txt");
    ASSERT_TRUE(first);
    EXPECT_EQ(second, first) << "one object, two loads";
    Engine::Task<std::shared_ptr<Engine::TextAsset>> third =
        mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Common/shared.txt");
    EXPECT_EQ(Await(third), first);
    EXPECT_EQ(mgr->LoadedAssetHandleCount(), 3u);

    // The codes: 0 when a load was released, -1 for a null or destroyed object, -2 for an object
    // without a record. One call gives back one load, so the count goes 3, 2, 1.
    EXPECT_EQ(mgr->RemoveAndReleaseAssetHandle(first.get()), 0);
    EXPECT_EQ(mgr->RemoveAndReleaseAssetHandle(first.get()), 0);
    EXPECT_FALSE(first->IsDestroyed()) << "still held by the third load";
    // The last load is given back through UnloadAsset, which works on the same records but is used
    // here without a code.
    mgr->UnloadAsset(first.get());
    EXPECT_EQ(mgr->LoadedAssetHandleCount(), 0u);
    EXPECT_TRUE(first->IsDestroyed()) << "unloaded with its last load";
    // `first` still owns the C++ object, so the pointer is valid although the asset is destroyed.
    // With no record left the answer is -2, not the -1 of a destroyed object that still has one.
    EXPECT_EQ(mgr->RemoveAndReleaseAssetHandle(first.get()), -2);
    EXPECT_EQ(mgr->RemoveAndReleaseAssetHandle(nullptr), -1);
    EXPECT_TRUE(FrameworkLogHas("RemoveAndReleaseAssetHandle assetObject is null"));

    auto stranger = Engine::MakeObject<Engine::TextAsset>("Stranger", "x");
    EXPECT_EQ(mgr->RemoveAndReleaseAssetHandle(stranger.get()), -2);
    EXPECT_TRUE(FrameworkLogHas("RemoveAndReleaseAssetHandle Stranger 没有加载记录, " + stranger->ToString()));

    // A recorded object destroyed by someone else counts as null; its load is released all the same.
    auto panel = mgr->LoadAsset<Engine::PrefabAsset>("Assets/UI/Panel.prefab");
    ASSERT_TRUE(panel);
    // Destroys the asset behind the manager's back, leaving its record in place.
    Engine::Object::DestroyImmediate(panel.get());
    EXPECT_EQ(mgr->RemoveAndReleaseAssetHandle(panel.get()), -1);
    EXPECT_EQ(mgr->LoadedAssetHandleCount(), 0u);
    // The call before removed the record, so the same destroyed object now gives -2 instead of -1.
    EXPECT_EQ(mgr->RemoveAndReleaseAssetHandle(panel.get()), -2);
}

TEST_F(BundleResourceMgrLoadTest, FailedAndMistypedLoadsReleaseTheirHandleAndRecordNothing) {
    EXPECT_EQ(mgr->LoadAsset<Engine::TextAsset>("Assets/None.txt"), nullptr);
    // The asset exists but has another type; that counts as a failed load and gives null, not an
    // object of the wrong type.
    EXPECT_EQ(mgr->LoadAsset<Engine::PrefabAsset>("Assets/Common/shared.txt"), nullptr) << "not a prefab";
    Engine::Task<std::shared_ptr<Engine::PrefabAsset>> wrong =
        mgr->LoadAssetAsync<Engine::PrefabAsset>("Assets/Common/shared.txt");
    EXPECT_EQ(Await(wrong), nullptr);
    // The callback forms take the same two failures, a missing path and a wrong type, to the
    // failure callback.
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/None.txt", Record(), 1);
    mgr->LoadAssetAsync(Engine::TypeOf<Engine::PrefabAsset>(), "Assets/Common/shared.txt", Record(), 2);
    ASSERT_TRUE(Pump([&] { return outcomes.size() == 2; }));
    for (const Outcome& o : outcomes) {
        EXPECT_TRUE(o.failed);
        EXPECT_FALSE(o.error.empty()) << "the handle's error";
    }
    EXPECT_EQ(mgr->LoadedAssetHandleCount(), 0u);

    // The text itself loads normally afterwards and is unloaded with its one load.
    auto text = mgr->LoadAsset<Engine::TextAsset>("Assets/Common/shared.txt");
    ASSERT_TRUE(text);
    // Proves that the mistyped loads left no hold on the text: had one kept its handle, this
    // single release would not destroy it.
    EXPECT_EQ(mgr->RemoveAndReleaseAssetHandle(text.get()), 0);
    EXPECT_TRUE(text->IsDestroyed());
}

TEST_F(BundleResourceMgrLoadTest, CallbackLoadsReportThroughTheirRecord) {
    // No failure callback is given, to show that it may be null.
    ZK::FW::LoadAssetCallbacks onlySuccess(
        [this](const std::string& p, const std::shared_ptr<Engine::Object>& a, float, const std::any& u) {
            outcomes.push_back({p, a, "", false, u});
        },
        nullptr);
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Common/shared.txt", onlySuccess, std::string("typed"));
    // A null type accepts whatever the path holds; the result turns out to be a prefab.
    mgr->LoadAssetAsync(nullptr, "Assets/UI/Panel.prefab", Record(), std::string("any type"));
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/None.txt", onlySuccess, {});  // no failure callback: nothing
    // Three loads are running but two answers are expected, since the failing one has nobody to
    // tell.
    ASSERT_TRUE(Pump([&] { return outcomes.size() == 2; }));
    // Extra frames let a stray third answer show up before the size is checked again.
    for (int i = 0; i < 5; ++i) player->RunFrame(0.1);
    ASSERT_EQ(outcomes.size(), 2u);
    // The two loads are independent: they may complete in either order.
    const auto byPath = [&](const std::string& path) -> const Outcome* {
        // The pointers lead into `outcomes` and hold as long as nothing is appended; no frame runs
        // after this point.
        for (const auto& o : outcomes)
            if (o.path == path) return &o;
        return nullptr;
    };
    const Outcome* typed = byPath("Assets/Common/shared.txt");
    const Outcome* any = byPath("Assets/UI/Panel.prefab");
    ASSERT_TRUE(typed && any);
    // The user data comes back with the type it was given; any_cast would throw on a different
    // one.
    EXPECT_EQ(std::any_cast<std::string>(typed->userData), "typed");
    EXPECT_TRUE(std::dynamic_pointer_cast<Engine::TextAsset>(typed->asset));
    EXPECT_EQ(std::any_cast<std::string>(any->userData), "any type");
    EXPECT_TRUE(std::dynamic_pointer_cast<Engine::PrefabAsset>(any->asset));
    // The two successes are recorded, the failed load is not.
    EXPECT_EQ(mgr->LoadedAssetHandleCount(), 2u);
    EXPECT_TRUE(mgr->CheckAssetExists("Assets/UI/Panel.prefab"));
    EXPECT_FALSE(mgr->CheckAssetExists("Assets/None.txt"));
}

TEST_F(BundleResourceMgrLoadTest, AbortLoadingTaskAbandonsTheLoadsInFlight) {
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Common/shared.txt", Record(), {});
    // Called before a frame has run, so the first load is still in flight.
    mgr->AbortLoadingTask();
    // This one asks for a text at a prefab's path and fails by type, while the next succeeds.
    // Together they give two outcomes but one recorded handle.
    mgr->LoadAssetAsync<Engine::TextAsset>("Assets/UI/Panel.prefab", Record(), {});  // after: not affected
    mgr->LoadAssetAsync(nullptr, "Assets/UI/Panel.prefab", Record(), {});
    ASSERT_TRUE(Pump([&] { return outcomes.size() == 2; }));
    // Lets the abandoned load finish underneath, in case it still tried to call back.
    for (int i = 0; i < 5; ++i) player->RunFrame(0.1);
    EXPECT_EQ(outcomes.size(), 2u) << "no callback for the abandoned load";
    EXPECT_TRUE(FrameworkLogHas("_LoadAssetAsync canceled: Assets/Common/shared.txt"));
    EXPECT_EQ(mgr->LoadedAssetHandleCount(), 1u) << "only the load that succeeded after the abort";
}

TEST_F(BundleResourceMgrLoadTest, SynchronousLoadsOfMissingDynamicResourcesAreReported) {
    EXPECT_TRUE(mgr->IsNeedDownloadFromRemote("Assets/DynamicRes/A/a.txt"));
    // The template form and the runtime type form below both return null at once instead of
    // downloading, and each logs its own message.
    EXPECT_EQ(mgr->LoadAsset<Engine::TextAsset>("Assets/DynamicRes/A/a.txt"), nullptr) << "not on the device";
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error, "同步接口不能加载动态资源: Assets/DynamicRes/A/a.txt"));
    EXPECT_EQ(mgr->LoadAsset(Engine::TypeOf<Engine::TextAsset>(), "Assets/DynamicRes/A/a.txt"), nullptr);
    EXPECT_TRUE(
        engineLog.Contains(Engine::LogType::Error, "同步接口不能加载未下载的动态资源: Assets/DynamicRes/A/a.txt"));
    // Asynchronously it is fetched.
    Engine::Task<std::shared_ptr<Engine::TextAsset>> load =
        mgr->LoadAssetAsync<Engine::TextAsset>("Assets/DynamicRes/A/a.txt");
    auto a = Await(load);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(), "dynamic a 1.0.0");
    // The load left the bundle in the cache, so the same question that was answered with true at
    // the start now gives false.
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/DynamicRes/A/a.txt"));
}

TEST_F(BundleResourceMgrLoadTest, VideosAreLocalFilesReleasedOneLoadAtATime) {
    Engine::Task<std::optional<std::string>> intro = mgr->LoadVideoAsync("Video/intro.mp4");
    std::optional<std::string> path = Await(intro);
    ASSERT_TRUE(path);
    EXPECT_EQ(ZKTest::ReadFile(*path), "intro video 1.0.0");
    Engine::Task<std::optional<std::string>> outro = mgr->LoadVideoAsync("Video/outro.mp4");  // from the network
    std::optional<std::string> outroPath = Await(outro);
    ASSERT_TRUE(outroPath);
    EXPECT_EQ(ZKTest::ReadFile(*outroPath), "outro video 1.0.0");
    Engine::Task<std::optional<std::string>> again = mgr->LoadVideoAsync("Video/intro.mp4");
    // A repeated load gives the same path, yet it is recorded as a load of its own: two for the
    // intro and one for the outro make 3.
    EXPECT_EQ(Await(again), path);
    EXPECT_EQ(mgr->LoadedVideoHandleCount(), 3u);

    Engine::Task<std::optional<std::string>> none = mgr->LoadVideoAsync("Video/none.mp4");
    // A missing video gives no path and adds no record.
    EXPECT_EQ(Await(none), std::nullopt);
    EXPECT_EQ(mgr->LoadedVideoHandleCount(), 3u);

    // Videos are released by path, one call per load: twice for the intro, once for the outro.
    mgr->UnloadVideo("Video/intro.mp4");
    mgr->UnloadVideo("Video/intro.mp4");
    mgr->UnloadVideo("Video/outro.mp4");
    EXPECT_EQ(mgr->LoadedVideoHandleCount(), 0u);
    // With its two loads given back, a third release finds no record and is logged without
    // changing the count.
    mgr->UnloadVideo("Video/intro.mp4");
    EXPECT_TRUE(FrameworkLogHas("UnloadVideo Video/intro.mp4 没有加载记录"));
    // An empty path is caught earlier and has its own message.
    mgr->UnloadVideo("");
    EXPECT_TRUE(FrameworkLogHas("UnloadVideo videoPath is null"));
}

TEST_F(BundleResourceMgrLoadTest, LoadRecordsOutliveAReinitialisation) {
    auto text = mgr->LoadAsset<Engine::TextAsset>("Assets/Common/shared.txt");
    ASSERT_TRUE(text);
    // Shuts down the packages but keeps the load records, so callers can still give back what they
    // loaded before.
    mgr->DeInit();
    EXPECT_EQ(mgr->LoadedAssetHandleCount(), 1u);
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/DynamicRes/A/a.txt")) << "no package: false";
    EXPECT_FALSE(mgr->CheckAssetExists("Assets/Common/shared.txt"));
    ASSERT_TRUE(InitAndWait());
    // The object was destroyed with the old package: it counts as null, and its record goes.
    EXPECT_EQ(mgr->RemoveAndReleaseAssetHandle(text.get()), -1);
    // The -1 above did not keep the record alive: a load from before the restart can be cleared
    // away by its normal unload.
    EXPECT_EQ(mgr->LoadedAssetHandleCount(), 0u);
}

// ---- Scenes -------------------------------------------------------------------------------------------------

class BundleSceneTest : public BundleResourceMgrLoadTest {
protected:
    // Adds an event manager and a scene manager on top of the initialised resource manager, and
    // prepares callbacks that write to `trace`. Tests either go through `scenes` and its events or
    // call `mgr` directly with these callbacks.
    void SetUp() override {
        BundleResourceMgrLoadTest::SetUp();
        auto framework = Engine::SceneObject::Create("SceneFramework");
        events = framework->AddComponent<EventManager>();
        scenes = framework->AddComponent<SceneMgr>();
        roots.push_back(framework);
        player->RunFrame(0.1);
        // The prefixes tell the four callbacks apart, so one list shows both what happened and in
        // which order.
        load =
            LoadSceneCallbacks([this](const std::string& p, float, const std::any&) { trace.push_back("loaded " + p); },
                               [this](const std::string& p, const std::any&) { trace.push_back("load failed " + p); });
        unload = UnloadSceneCallbacks(
            [this](const std::string& p, const std::any&) { trace.push_back("unloaded " + p); },
            [this](const std::string& p, const std::any&) { trace.push_back("unload failed " + p); });
    }
    EventManager* events = nullptr;
    SceneMgr* scenes = nullptr;
    // One line per callback or event; tests wait for its size to grow before looking at the
    // entries.
    std::vector<std::string> trace;
    // Null callbacks until SetUp replaces them with ones that capture the fixture.
    LoadSceneCallbacks load{nullptr, nullptr};
    UnloadSceneCallbacks unload{nullptr, nullptr};
};

TEST_F(BundleSceneTest, TheSceneManagerLoadsAndUnloadsThroughTheBundlesWithItsEvents) {
    // The cast below relies on the event id: handlers subscribed under it receive arguments of
    // this type.
    events->Subscribe(LoadSceneSuccessEventArgs::EventId, [&](Engine::Typed*, GameEventArgs* e) {
        trace.push_back("event loaded " + static_cast<LoadSceneSuccessEventArgs*>(e)->SceneName());
    });
    events->Subscribe(UnloadSceneSuccessEventArgs::EventId, [&](Engine::Typed*, GameEventArgs* e) {
        trace.push_back("event unloaded " + static_cast<UnloadSceneSuccessEventArgs*>(e)->SceneName());
    });
    scenes->LoadScene("Assets/Scenes/Battle.scene", 1);
    // Waits for the event as well as for the loaded state, so that the test does not depend on
    // which of them comes first.
    ASSERT_TRUE(Pump([&] { return scenes->SceneIsLoaded("Assets/Scenes/Battle.scene") && !trace.empty(); }));
    // "Arena" is an object inside the Battle scene; finding it shows that the content is there,
    // not just the bookkeeping.
    EXPECT_NE(Engine::SceneObject::Find("Arena"), nullptr);
    EXPECT_EQ(mgr->LoadedSceneHandleCount(), 1u);
    EXPECT_TRUE(FrameworkLogHas("ravel.加载场景成功 Assets/Scenes/Battle.scene"));

    scenes->UnloadScene("Assets/Scenes/Battle.scene");
    ASSERT_TRUE(Pump([&] { return trace.size() == 2; }));
    // The fixture's callbacks were not passed here, so the trace holds the two events and nothing
    // else.
    EXPECT_EQ(trace, (std::vector<std::string>{"event loaded Assets/Scenes/Battle.scene",
                                               "event unloaded Assets/Scenes/Battle.scene"}));
    EXPECT_FALSE(scenes->SceneIsLoaded("Assets/Scenes/Battle.scene"));
    EXPECT_EQ(Engine::SceneObject::Find("Arena"), nullptr);
    EXPECT_EQ(mgr->LoadedSceneHandleCount(), 0u);
}

TEST_F(BundleSceneTest, ASecondLoadOfARecordedPathIsRecordedSoBothCanBeUnloaded) {
    mgr->LoadSceneAsync("Assets/Scenes/Town.scene", load, {});
    ASSERT_TRUE(Pump([&] { return trace.size() == 1; }));
    // Begun after the first load has finished, so the path already has a record when the second
    // handle arrives.
    mgr->LoadSceneAsync("Assets/Scenes/Town.scene", load, {});
    ASSERT_TRUE(Pump([&] { return trace.size() == 2; }));
    EXPECT_EQ(trace[1], "loaded Assets/Scenes/Town.scene");
    // The message reports a duplicate, but the handle is added all the same; the count of 2 below
    // confirms it.
    EXPECT_TRUE(FrameworkLogHas("AddSceneHandle 重复添加相同handle, path==Assets/Scenes/Town.scene"));
    EXPECT_EQ(mgr->LoadedSceneHandleCount(), 2u);

    // Takes one record and one copy of the scene. "Square" can still be found because the other
    // copy holds one too.
    mgr->UnloadScene("Assets/Scenes/Town.scene", unload, {});
    ASSERT_TRUE(Pump([&] { return trace.size() == 3; }));
    EXPECT_NE(Engine::SceneObject::Find("Square"), nullptr) << "the second copy is still there";
    mgr->UnloadScene("Assets/Scenes/Town.scene", unload, {});
    ASSERT_TRUE(Pump([&] { return trace.size() == 4; }));
    EXPECT_EQ(trace[3], "unloaded Assets/Scenes/Town.scene");
    EXPECT_EQ(Engine::SceneObject::Find("Square"), nullptr);
}

TEST_F(BundleSceneTest, FailuresReachTheFailureCallbacks) {
    // No record: logged, and the failure callback frees the caller's state.
    mgr->UnloadScene("Assets/Scenes/Battle.scene", unload, {});
    EXPECT_TRUE(FrameworkLogHas("UnloadScene 找不到加载记录 Assets/Scenes/Battle.scene"));
    // Checked without running a frame: with no record, the failure callback is called before
    // UnloadScene returns.
    ASSERT_EQ(trace, std::vector<std::string>{"unload failed Assets/Scenes/Battle.scene"});

    mgr->LoadSceneAsync("Assets/Scenes/None.scene", load, {});
    ASSERT_TRUE(Pump([&] { return trace.size() == 2; }));
    EXPECT_EQ(trace[1], "load failed Assets/Scenes/None.scene");

    // A failed unload (the scene was unloaded another way) reaches the failure callback.
    mgr->LoadSceneAsync("Assets/Scenes/Town.scene", load, {});
    ASSERT_TRUE(Pump([&] { return trace.size() == 3; }));
    // Unloads the scene through the engine by its name, so the manager's record stays behind and
    // points to a scene that is gone.
    auto done = Engine::SceneManager::UnloadSceneAsync("Town");
    ASSERT_TRUE(Pump([&] { return done->IsDone(); }));
    // Unlike the first call of this test, this one finds a record; it is the unload itself that
    // fails, and the callback hears of it in a later frame.
    mgr->UnloadScene("Assets/Scenes/Town.scene", unload, {});
    ASSERT_TRUE(Pump([&] { return trace.size() == 4; }));
    EXPECT_EQ(trace[3], "unload failed Assets/Scenes/Town.scene");
}

TEST_F(BundleSceneTest, ACancelledSceneLoadReportsItsFailureSoTheSceneManagerLetsGo) {
    scenes->LoadScene("Assets/Scenes/Battle.scene");
    // Comes before a frame has run, so the scene load is cancelled while the scene manager still
    // lists the path as loading.
    mgr->AbortLoadingTask();
    // The scene manager takes the path off its loading list when it hears of the failure; a silent
    // cancellation would leave it there.
    ASSERT_TRUE(Pump([&] { return !scenes->SceneIsLoading("Assets/Scenes/Battle.scene"); }));
    EXPECT_TRUE(FrameworkLogHas("LoadSceneAsync canceled. Assets/Scenes/Battle.scene"));
    EXPECT_TRUE(FrameworkLogHas("加载场景失败 Assets/Scenes/Battle.scene"));
    EXPECT_FALSE(scenes->SceneIsLoaded("Assets/Scenes/Battle.scene"));
    // A cancelled load must not leave its scene behind, so the test looks for the scene's object
    // and then for a leftover handle.
    ASSERT_TRUE(Pump([&] { return Engine::SceneObject::Find("Arena") == nullptr; }, 5)) << "its scene unloaded";
    EXPECT_EQ(mgr->LoadedSceneHandleCount(), 0u);
    // It can be loaded again.
    scenes->LoadScene("Assets/Scenes/Battle.scene");
    // Shows that neither manager kept anything from the cancelled try that would block the same
    // path.
    ASSERT_TRUE(Pump([&] { return scenes->SceneIsLoaded("Assets/Scenes/Battle.scene"); }));
}

}  // namespace
