// Changing scenes for the game code, on the bundle resource manager's packed scenes: every loaded scene unloaded,
// the requested one loaded, and only then the next procedure; the scene loaded now, failed loads, bad requests.
#include <algorithm>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneSuccessEventArgs.h"
#include "BuiltinAOT/Framework/Scene/SceneMgr.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleTestSupport.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "BuiltinAOT/Game/Procedure/ProcedureChangeScene.h"
#include "Engine/Type.h"

namespace {

constexpr const char* kBattle = "Assets/Scenes/Battle.scene";
constexpr const char* kTown = "Assets/Scenes/Town.scene";
constexpr const char* kChange = "ZK.Game.ProcedureChangeScene";
constexpr const char* kAfter = "SceneTest.ProcedureAfter";

// Waits until the test asks for the change, then writes the request as game code would and changes.
class ProcedureSceneStart final : public ZK::FW::ProcedureBase {
public:
    // A one-shot request from the test to the running procedure: `scene` and `next` must be filled
    // in before `go` is raised.
    static inline bool go = false;
    static inline std::string scene, next;
    void OnUpdate(ZK::FW::ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) override {
        ProcedureBase::OnUpdate(owner, elapseSeconds, realElapseSeconds);
        if (!go) return;
        go = false;
        // Both values go into the FSM's data before the change, because that is where the change
        // procedure finds its request.
        owner->SetData(ZK::Game::ProcedureChangeScene::NextScenePathKey, scene);
        owner->SetData(ZK::Game::ProcedureChangeScene::NextProcedureKey, next);
        ChangeState<ZK::Game::ProcedureChangeScene>(owner);
    }
};
// Does nothing; reaching it shows that the scene change has finished.
class ProcedureAfter final : public ZK::FW::ProcedureBase {};

// Runs the change procedure on real packed scenes. SetUp brings the FSM to a waiting start
// procedure, LoadScenes prepares the loaded scenes, and RequestChange hands over the request and
// returns while the change is under way.
class ChangeScene : public BundleTest::BundleFixture {
protected:
    void SetUp() override {
        BundleFixture::SetUp();
        ZK::Game::RegisterGameTypes();
        // SetUp runs for each test, but the type registrations last for the whole process, so they
        // are made once.
        static std::once_flag once;
        std::call_once(once, [] {
            Engine::RegisterType<ProcedureSceneStart>("SceneTest.ProcedureSceneStart").Base<ZK::FW::ProcedureBase>();
            Engine::RegisterType<ProcedureAfter>(kAfter).Base<ZK::FW::ProcedureBase>();
        });
        // Static, so a request left over from an earlier test would otherwise start a change in
        // the first frame.
        ProcedureSceneStart::go = false;
        StartPlayer();
        AddDriver();
        auto framework = Engine::SceneObject::Create("Framework");
        // This scene has no "Main" object, so the entries for events and scenes are set by hand.
        ZK::Game::AOTGameEntry::eventManager = framework->AddComponent<ZK::FW::EventManager>();
        framework->AddComponent<ZK::FW::FsmManager>();
        procedures = framework->AddComponent<ZK::FW::ProcedureManager>();
        procedures->SetAvailableProcedureTypeNames({"SceneTest.ProcedureSceneStart", kChange, kAfter});
        procedures->SetEntranceProcedureTypeName("SceneTest.ProcedureSceneStart");
        framework->AddComponent<ZK::FW::BaseMgr>();
        // Comes after BaseMgr is added, since that installs the default log helper and would
        // replace the recording one.
        ZK::FW::Log::SetLogHelper(logHelper);
        ZK::FW::Log::SetLogLevel(ZK::FW::Log::ELogLevel::Info);
        scenes = framework->AddComponent<ZK::FW::SceneMgr>();
        ZK::Game::AOTGameEntry::sceneMgr = scenes;
        roots.push_back(framework);
        auto loader = Engine::SceneObject::Create("BundleResLoader");
        mgr = loader->AddComponent<ZK::Game::BundleResourceMgr>();
        roots.push_back(loader);
        player->RunFrame(0.1);
        // Scenes come out of packed bundles, so the resource manager must be ready before a test
        // loads one. A failure here is fatal and keeps the test body from running.
        ASSERT_TRUE(InitAndWait());
    }
    void TearDown() override {
        // Clears the static entries first, so they do not point at components that the base
        // fixture then destroys.
        ZK::Game::AOTGameEntry::Reset();
        BundleFixture::TearDown();
    }
    std::string Current() const {
        auto* p = procedures->CurrentProcedure();
        return p && p->GetType() ? p->GetType()->FullName() : std::string();
    }
    void LoadScenes(std::vector<std::string> paths) {
        for (const auto& p : paths) scenes->LoadScene(p);
        // Waits for the number of loaded scenes to equal the number of paths, so it expects that
        // nothing was loaded before and that no path is given twice.
        ASSERT_TRUE(Pump([&] { return scenes->GetAllLoadedScenePath().size() == paths.size(); }));
    }
    // Usable once per test: the start procedure reads the request in its next update and then
    // leaves, and neither of the other procedures leads back to it.
    void RequestChange(const std::string& scene, const std::string& next) {
        ProcedureSceneStart::scene = scene;
        ProcedureSceneStart::next = next;
        ProcedureSceneStart::go = true;
        ASSERT_TRUE(Pump([&] { return Current() == kChange; }));
    }
    int FrameworkCount(ZKTest::RecordingLogHelper::ELogLevel level, const std::string& text) const {
        // Counts lines whose level and whole text match; a fragment does not count.
        return static_cast<int>(std::count_if(logHelper->lines.begin(), logHelper->lines.end(),
                                              [&](const auto& l) { return l.level == level && l.message == text; }));
    }

    ZK::FW::ProcedureManager* procedures = nullptr;
    ZK::FW::SceneMgr* scenes = nullptr;
};

using Level = ZKTest::RecordingLogHelper::ELogLevel;

}  // namespace

TEST_F(ChangeScene, UnloadsEveryLoadedSceneLoadsTheRequestedOneAgainAndThenGoesOn) {
    LoadScenes({kBattle, kTown});
    // The scene loaded now is one of the two: it is unloaded and loaded again.
    RequestChange(kTown, kAfter);
    // The loaded scenes go from Battle and Town to none and then to Town alone, and kAfter may
    // become current only after that.
    ASSERT_TRUE(Pump([&] { return Current() == kAfter; })) << Current();
    EXPECT_EQ(scenes->GetAllLoadedScenePath(), std::vector<std::string>{kTown});
    // Town is loaded twice in this test, yet the line is expected once: the load made by
    // LoadScenes must not add one.
    EXPECT_EQ(FrameworkCount(Level::Info, std::string("Load scene '") + kTown + "' OK."), 1);
    // Leaving unsubscribed the four handlers.
    EXPECT_EQ(ZK::Game::AOTGameEntry::eventManager->Count(ZK::FW::LoadSceneSuccessEventArgs::EventId), 0);
}

TEST_F(ChangeScene, ALoadSuccessOfAnotherSceneIsAnErrorAndNotTheAnswer) {
    LoadScenes({kBattle});
    RequestChange(kTown, kAfter);
    // FireNow runs the handlers within the call, so the error can be checked straight away without
    // running a frame.
    ZK::Game::AOTGameEntry::eventManager->FireNow(
        nullptr, ZK::FW::LoadSceneSuccessEventArgs::Create("Assets/Scenes/Other.scene", 0, {}));
    EXPECT_EQ(FrameworkCount(Level::Error, "加载了一个不是sceneMgr加载的scene,请检查scenePath==Assets/Scenes/Other.scene"),
              1);
    // The foreign event must not have ended the wait either: the change goes on until Town itself
    // is loaded.
    ASSERT_TRUE(Pump([&] { return Current() == kAfter; }));
    EXPECT_EQ(scenes->GetAllLoadedScenePath(), std::vector<std::string>{kTown});
}

TEST_F(ChangeScene, AFailedLoadIsAnErrorAndTheProcedureDoesNotWaitForEver) {
    LoadScenes({kBattle});
    RequestChange("Assets/Scenes/Nowhere.scene", kAfter);
    ASSERT_TRUE(Pump([&] { return Current() == kAfter; }));
    EXPECT_EQ(FrameworkCount(Level::Error, "Load scene 'Assets/Scenes/Nowhere.scene' failed."), 1);
    // Battle was unloaded before the load failed, so the next procedure starts with no scene at
    // all.
    EXPECT_TRUE(scenes->GetAllLoadedScenePath().empty());
}

TEST_F(ChangeScene, ARequestWithoutANextProcedureStays) {
    RequestChange(kTown, "");
    // Gives the procedure several updates in which it could wrongly move on or start the load.
    for (int i = 0; i < 5; ++i) player->RunFrame(0.1);
    EXPECT_EQ(FrameworkCount(Level::Error, std::string("Can not can scene data id :'") + kTown + "'."), 1);
    EXPECT_EQ(Current(), kChange);
    // The path itself is valid, so an empty list shows that the missing procedure alone stops the
    // request before the load.
    EXPECT_TRUE(scenes->GetAllLoadedScenePath().empty());
}

TEST_F(ChangeScene, AnUnknownNextProcedureIsAWarningAtEveryUpdate) {
    RequestChange(kTown, "Nowhere.ProcedureMissing");
    const std::string warning = std::string("Can not change state,scene procedure 'Nowhere.ProcedureMissing' error, "
                                            "from scene '") + kTown + "'.";
    ASSERT_TRUE(Pump([&] { return FrameworkCount(Level::Warning, warning) >= 1; }));
    // Taken as a baseline because the warning may already have been written more than once; from
    // here three frames must add exactly three.
    const int before = FrameworkCount(Level::Warning, warning);
    for (int i = 0; i < 3; ++i) player->RunFrame(0.1);
    EXPECT_EQ(FrameworkCount(Level::Warning, warning), before + 3);
    EXPECT_EQ(Current(), kChange);
}
