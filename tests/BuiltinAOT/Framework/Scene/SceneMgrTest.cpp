// The scene manager against a recording resource manager: the three lists, the refusals, the queued events and
// the direct handlers, and the look-up of its two managers.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/FrameworkException.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "BuiltinAOT/Framework/Resource/ResourceTestSupport.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneFailureEventArgs.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneSuccessEventArgs.h"
#include "BuiltinAOT/Framework/Scene/SceneMgr.h"
#include "BuiltinAOT/Framework/Scene/UnloadSceneFailureEventArgs.h"
#include "BuiltinAOT/Framework/Scene/UnloadSceneSuccessEventArgs.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"

using namespace ZK::FW;

namespace {

// Records the scene requests; the test answers them through the records' callbacks.
class RecordingResourceMgr final : public FrameworkManagerBase, public IResourceMgr {
public:
    // One recorded request. Exactly one of load and unload is set, depending on which method was
    // called, and user data is kept so that the answer can hand it back.
    struct SceneCall {
        std::string path;
        std::optional<LoadSceneCallbacks> load;
        std::optional<UnloadSceneCallbacks> unload;
        std::any userData;
    };
    // Loads and unloads share this list in arrival order and entries are never removed. An index
    // passed to the answer methods therefore counts both kinds: a load followed by an unload gives
    // indexes 0 and 1.
    std::vector<SceneCall> calls;

    void OnUpdate(float, float) override {}
    void Shutdown() override {}
    bool AssetBundleMode() const override { return false; }
    Engine::Task<bool> Init(EVerifyLevel) override { co_return true; }
    void DeInit() override {}
    Engine::Task<std::optional<std::string>> LoadVideoAsync(std::string) override { co_return std::nullopt; }
    void UnloadVideo(const std::string&) override {}
    void LoadAssetAsync(const Engine::Type*, const std::string&, const LoadAssetCallbacks&, std::any) override {}
    std::shared_ptr<Engine::Object> LoadAsset(const Engine::Type*, const std::string&) override { return nullptr; }
    void UnloadAsset(Engine::Object*) override {}
    void LoadSceneAsync(const std::string& path, const LoadSceneCallbacks& cb, std::any userData) override {
        // The callbacks are copied into the record because the answer is given later, after the
        // caller's reference may have ended. Nothing is called back from here, so the scene stays
        // in its loading state until the test decides.
        calls.push_back({path, cb, std::nullopt, std::move(userData)});
    }
    void UnloadScene(const std::string& path, const UnloadSceneCallbacks& cb, std::any userData) override {
        calls.push_back({path, std::nullopt, cb, std::move(userData)});
    }
    bool CheckAssetExists(const std::string&) override { return false; }
    void AbortLoadingTask() override {}
    void AbortDownloadingTask() override {}
    void EnsureHaveAssets(const std::string&) override {}
    bool IsNeedDownloadFromRemote(const std::string&) override { return false; }
    void FixCacheFile(bool) override {}

    // Runs the success callback at once, on the caller's stack, so the scene manager's state can
    // be checked on the next line. The index must belong to a load record, since the optional is
    // dereferenced unchecked.
    void LoadSucceeds(size_t i, float duration = 0.25f) {
        calls[i].load->LoadSceneSuccessCallback()(calls[i].path, duration, calls[i].userData);
    }
    void LoadFails(size_t i) { calls[i].load->LoadSceneFailureCallback()(calls[i].path, calls[i].userData); }
    // The counterpart for unloads, where the index must belong to a record made by UnloadScene.
    void UnloadSucceeds(size_t i) { calls[i].unload->UnloadSceneSuccessCallback()(calls[i].path, calls[i].userData); }
    void UnloadFails(size_t i) { calls[i].unload->UnloadSceneFailureCallback()(calls[i].path, calls[i].userData); }

protected:
    Engine::Task<std::shared_ptr<Engine::Object>> LoadAssetAsyncOfType(const Engine::Type*, std::string) override {
        co_return nullptr;
    }
    std::shared_ptr<Engine::Object> LoadAssetOfType(const Engine::Type*, const std::string&) override {
        return nullptr;
    }
};

// Passes each frame on to the manager registry. Without it the managers would get no update, and
// queued events would stay undelivered however many frames the test runs.
class Driver : public Engine::ScriptComponent {
public:
    void Update() override {
        FrameworkManagerManager::OnUpdate(Engine::Time::DeltaTime(), Engine::Time::UnscaledDeltaTime());
    }
};

class SceneMgrTest : public ZKTest::ResourceTest {
protected:
    // Puts the chosen managers and the scene manager on one object. They are all added before the
    // first frame, so the scene manager's look-up finds them already there, and a manager left out
    // stays a null pointer in the fixture.
    void Build(bool withEventManager, bool withResourceManager = true) {
        StartPlayer();
        auto root = Engine::SceneObject::Create("Framework");
        root->AddComponent<Driver>();
        if (withEventManager) events = root->AddComponent<EventManager>();
        if (withResourceManager) resources = root->AddComponent<RecordingResourceMgr>();
        scenes = root->AddComponent<SceneMgr>();
        // Keeps the object alive after Build returns, as the fixture's other pointers refer to its
        // components without owning them.
        keep = root;
        player->RunFrame(0.1);  // start hooks
    }
    std::shared_ptr<Engine::SceneObject> keep;
    EventManager* events = nullptr;
    RecordingResourceMgr* resources = nullptr;
    SceneMgr* scenes = nullptr;
};

TEST_F(SceneMgrTest, ALoadIsReportedByQueuedEventAndByTheHandlersBeforeItsLogLine) {
    Build(true);
    std::vector<std::string> trace;
    // The queued event and the direct handler write to the same trace, so its order shows which
    // was delivered first.
    events->Subscribe(LoadSceneSuccessEventArgs::EventId, [&](Engine::Typed* sender, GameEventArgs* e) {
        auto* args = static_cast<LoadSceneSuccessEventArgs*>(e);
        EXPECT_EQ(sender, scenes);
        trace.push_back("event " + args->SceneName() + " " + std::to_string(args->Duration()) + " " +
                        std::any_cast<std::string>(args->UserData()));
    });
    scenes->EventLoadSceneSuccess() += [&](const std::string& name, float duration, const std::any& userData) {
        trace.push_back("handler " + name + " " + std::to_string(duration) + " " +
                        std::any_cast<std::string>(userData));
        // The log has to be examined inside the handler. Once LoadSucceeds has returned the line
        // is there in any case, and the order could no longer be seen.
        trace.push_back(FrameworkLogHas("ravel.加载场景成功 Scenes/Battle") ? "logged before" : "not logged yet");
    };

    scenes->LoadScene("Scenes/Battle", std::string("ud"));
    EXPECT_TRUE(FrameworkLogHas("加载场景开始  Scenes/Battle"));
    EXPECT_TRUE(scenes->SceneIsLoading("Scenes/Battle"));
    // The request is handed over immediately, with no frame needed in between.
    ASSERT_EQ(resources->calls.size(), 1u);
    EXPECT_EQ(resources->calls[0].path, "Scenes/Battle");

    resources->LoadSucceeds(0, 0.5f);
    EXPECT_FALSE(scenes->SceneIsLoading("Scenes/Battle"));
    EXPECT_TRUE(scenes->SceneIsLoaded("Scenes/Battle"));
    // Only the direct handler has run so far. The duration 0.5 appears as 0.500000 because
    // std::to_string prints six decimals.
    EXPECT_EQ(trace, (std::vector<std::string>{"handler Scenes/Battle 0.500000 ud", "not logged yet"}));
    EXPECT_TRUE(FrameworkLogHas("ravel.加载场景成功 Scenes/Battle"));
    player->RunFrame(0.1);  // the event manager dispatches at its next update
    EXPECT_EQ(trace.back(), "event Scenes/Battle 0.500000 ud");

    // The unload path, with its own event.
    std::vector<std::string> unloaded;
    events->Subscribe(UnloadSceneSuccessEventArgs::EventId, [&](Engine::Typed*, GameEventArgs* e) {
        unloaded.push_back(static_cast<UnloadSceneSuccessEventArgs*>(e)->SceneName());
    });
    // User data may be of any type, here an int where the load carried a string.
    scenes->UnloadScene("Scenes/Battle", 7);
    EXPECT_TRUE(FrameworkLogHas("卸载场景开始  Scenes/Battle"));
    EXPECT_TRUE(scenes->SceneIsUnloading("Scenes/Battle"));
    // Index 1, because the load of the same scene is record 0.
    resources->UnloadSucceeds(1);
    EXPECT_FALSE(scenes->SceneIsUnloading("Scenes/Battle"));
    EXPECT_FALSE(scenes->SceneIsLoaded("Scenes/Battle"));
    EXPECT_TRUE(FrameworkLogHas("卸载场景成功 Scenes/Battle"));
    player->RunFrame(0.1);
    EXPECT_EQ(unloaded, std::vector<std::string>{"Scenes/Battle"});
}

// Walks one scene through loading, loaded and unloading and sends clashing requests in each state.
// Of the eight requests, the first load of A and the first unload after its success are accepted,
// which gives the two recorded calls. The other six are refused with a log line and no exception.
TEST_F(SceneMgrTest, RequestsThatClashWithTheSceneStateAreRefused) {
    Build(true);
    scenes->LoadScene("A");
    scenes->LoadScene("A");
    EXPECT_TRUE(FrameworkLogHas("LoadScene 场景正在加载中，请勿重复加载 sceneAssetName==A"));
    scenes->UnloadScene("A");
    EXPECT_TRUE(FrameworkLogHas("UnlLoadScene 场景正在加载中，请检查 sceneAssetName==A"));
    scenes->UnloadScene("B");
    EXPECT_TRUE(FrameworkLogHas("UnlLoadScene 场景未加载，请检查 sceneAssetName==B"));
    // Moves A from loading to loaded, so the same load request is now refused with a different
    // message.
    resources->LoadSucceeds(0);
    scenes->LoadScene("A");
    EXPECT_TRUE(FrameworkLogHas("LoadScene 场景已加载，请检查 sceneAssetName==A"));
    scenes->UnloadScene("A");
    // The accepted unload is never answered, so A remains in the unloading state for this request
    // and the load after it.
    scenes->UnloadScene("A");
    EXPECT_TRUE(FrameworkLogHas("UnlLoadScene 场景正在卸载中，请检查 sceneAssetName==A"));
    scenes->LoadScene("A");
    EXPECT_TRUE(FrameworkLogHas("LoadScene 场景正在卸载中，请检查 sceneAssetName==A"));
    EXPECT_EQ(resources->calls.size(), 2u) << "refused requests never reach the resource manager";
}

TEST_F(SceneMgrTest, FailuresAndTheLoadedList) {
    Build(true);
    std::vector<std::string> trace;
    events->Subscribe(LoadSceneFailureEventArgs::EventId, [&](Engine::Typed*, GameEventArgs* e) {
        trace.push_back("event load failed " + static_cast<LoadSceneFailureEventArgs*>(e)->SceneName());
    });
    events->Subscribe(UnloadSceneFailureEventArgs::EventId, [&](Engine::Typed*, GameEventArgs* e) {
        trace.push_back("event unload failed " + static_cast<UnloadSceneFailureEventArgs*>(e)->SceneName());
    });
    scenes->EventLoadSceneFailure() +=
        [&](const std::string& n, const std::any&) { trace.push_back("load failed " + n); };
    scenes->EventUnloadSceneFailure() +=
        [&](const std::string& n, const std::any&) { trace.push_back("unload failed " + n); };

    // The records of this test are 0 for Bad, 1 for S1, 2 for S2, 3 for the unload of S2 and 4 for
    // the second load of Bad.
    scenes->LoadScene("Bad");
    resources->LoadFails(0);
    EXPECT_FALSE(scenes->SceneIsLoading("Bad"));
    EXPECT_FALSE(scenes->SceneIsLoaded("Bad"));
    EXPECT_TRUE(FrameworkLogHas("加载场景失败 Bad"));

    scenes->LoadScene("S1");
    scenes->LoadScene("S2");
    resources->LoadSucceeds(2);  // S2 completes first
    resources->LoadSucceeds(1);
    // The list follows the order of completion, not of request: S1 was asked for first but
    // finished second.
    EXPECT_EQ(scenes->GetAllLoadedScenePath(), (std::vector<std::string>{"S2", "S1"}));
    scenes->UnloadScene("S2");
    // A failed unload ends the unloading state only, and S2 even keeps its place at the front of
    // the loaded list.
    resources->UnloadFails(3);
    EXPECT_TRUE(FrameworkLogHas("卸载场景失败 S2"));
    EXPECT_FALSE(scenes->SceneIsUnloading("S2"));
    EXPECT_EQ(scenes->GetAllLoadedScenePath(), (std::vector<std::string>{"S2", "S1"})) << "the scene stays loaded";

    std::vector<std::string> list{"old1", "old2", "old3"};
    // The three old entries must vanish: the call replaces the content of the caller's list
    // instead of appending to it.
    scenes->GetAllLoadedScenePath(&list);
    EXPECT_EQ(list, (std::vector<std::string>{"S2", "S1"}));
    try {
        // A null list is reported by an exception carrying this exact text.
        scenes->GetAllLoadedScenePath(nullptr);
        ADD_FAILURE();
    } catch (const FrameworkException& e) {
        EXPECT_STREQ(e.what(), "Results is invalid.");
    }
    // One frame delivers both waiting events. They come last in the trace, since the direct
    // handlers already ran inside LoadFails and UnloadFails.
    player->RunFrame(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"load failed Bad", "unload failed S2", "event load failed Bad",
                                               "event unload failed S2"}));

    // Unsubscribed handlers are no longer called.
    scenes->EventLoadSceneFailure().Clear();
    // A failed load leaves no state behind, so the same scene can be requested again without being
    // refused.
    scenes->LoadScene("Bad");
    resources->LoadFails(4);
    // No frame is run before this check. The event subscription is still in place, so another
    // frame could add a fifth entry that has nothing to do with the cleared handlers.
    EXPECT_EQ(trace.size(), 4u);
}

TEST_F(SceneMgrTest, WithoutAnEventManagerScenesStillLoad) {
    Build(false);
    // A missing event manager is logged during start-up and costs only the queued events. The
    // handler and the loaded state below work without it.
    EXPECT_TRUE(FrameworkLogHas("IEventManager is invalid."));
    EXPECT_FALSE(FrameworkLogHas("IResourceMgr is invalid."));
    bool handled = false;
    scenes->EventLoadSceneSuccess() += [&](const std::string&, float, const std::any&) { handled = true; };
    scenes->LoadScene("A");
    ASSERT_EQ(resources->calls.size(), 1u);
    resources->LoadSucceeds(0);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(scenes->SceneIsLoaded("A"));
}

TEST_F(SceneMgrTest, WithoutAResourceManagerRequestsFail) {
    Build(true, false);
    EXPECT_TRUE(FrameworkLogHas("IResourceMgr is invalid."));
    EXPECT_EQ(scenes->Priority(), 90);
    // Start-up merely logs the missing resource manager, and the failure becomes an exception at
    // the first request.
    EXPECT_THROW(scenes->LoadScene("A"), Engine::NullReferenceException);
}

TEST_F(SceneMgrTest, EventArgumentsClearToTheirDefaults) {
    Build(true);
    // Taken directly from the factory, without going through the event manager, so the test has to
    // release it itself at the end.
    auto* e = LoadSceneSuccessEventArgs::Create("x", 2.5f, 3);
    EXPECT_EQ(e->Id(), LoadSceneSuccessEventArgs::EventId);
    // The ids are what subscribers are matched by, so success and failure must not share one.
    EXPECT_NE(LoadSceneSuccessEventArgs::EventId, LoadSceneFailureEventArgs::EventId);
    EXPECT_NE(UnloadSceneSuccessEventArgs::EventId, UnloadSceneFailureEventArgs::EventId);
    EXPECT_EQ(e->SceneName(), "x");
    EXPECT_EQ(e->Duration(), 2.5f);
    EXPECT_EQ(std::any_cast<int>(e->UserData()), 3);
    e->Clear();  // what the pool does on release
    EXPECT_EQ(e->SceneName(), "");
    EXPECT_EQ(e->Duration(), 0);
    // The user data must become empty rather than keep the old value, or a pooled object would
    // hold on to the caller's data.
    EXPECT_FALSE(e->UserData().has_value());
    // Hands the object back to the pool, after which the pointer must not be used.
    ReferencePool::Release(e);
}

}  // namespace
