// The launcher's entry: the hub it fills, the frames it drives, the back key and the restart request.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "BuiltinAOT/Framework/Scene/SceneMgr.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/Base/DontDestroy.h"
#include "BuiltinAOT/Game/Base/Main.h"
#include "BuiltinAOT/Game/EventArgs/BackBtnGameAppEventArgs.h"
#include "BuiltinAOT/Game/EventArgs/RestartHotfixGameAppEventArgs.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "BuiltinAOT/Game/Helper/GameAppHelper.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneSuccessEventArgs.h"
#include "Engine/Input.h"
#include "Engine/Scene.h"

namespace {

// Drives the launcher's Main component frame by frame and records the events that come out. SetUp
// puts the event and state machine managers on one object and Main on another, then runs a frame
// so that Main's start hook fills the static hub AOTGameEntry. Only after that does the fixture
// subscribe to the back and restart events. Fired events wait in the event manager's queue until
// its next update, so tests run a further frame before they look at the received list.
class MainTest : public ZKTest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ZK::Game::RegisterGameTypes();
        ZK::Game::AOTGameEntry::Reset();
        // The framework object comes before Main, so its managers exist by the time Main's start
        // hook looks for them. The other managers are left out on purpose for the hub test.
        framework = Engine::SceneObject::Create("Framework");
        events = framework->AddComponent<ZK::FW::EventManager>();
        fsm = framework->AddComponent<ZK::FW::FsmManager>();
        mainObject = Engine::SceneObject::Create("Main");
        mainObject->AddComponent<ZK::Game::Main>();
        player->RunFrame(1.0 / 60);  // the start hooks
        events->Subscribe(ZK::Game::BackBtnGameAppEventArgs::EventId,
                          ZK::FW::IEventManager::EventHandler(this, &MainTest::OnEvent));
        events->Subscribe(ZK::Game::RestartHotfixGameAppEventArgs::EventId,
                          ZK::FW::IEventManager::EventHandler(this, &MainTest::OnEvent));
    }
    void TearDown() override {
        // Both objects are let go before the base class ends the player. The hub is reset as well,
        // because its static pointers would otherwise outlast the managers they point to.
        mainObject.reset();
        framework.reset();
        ZK::Game::AOTGameEntry::Reset();
        PlayerTest::TearDown();
    }
    // Copies what the tests need, so that nothing depends on the event object once the handler
    // returns. The flag stays 0 for an event that is not a restart request, so it only means
    // something together with the id.
    void OnEvent(Engine::Typed* sender, ZK::FW::GameEventArgs* e) {
        received.push_back({sender, e->Id(), 0});
        if (auto* r = dynamic_cast<ZK::Game::RestartHotfixGameAppEventArgs*>(e)) received.back().checkVersion = r->CheckVersion;
    }

    struct Received {
        Engine::Typed* sender;
        int id;
        int checkVersion;
    };
    std::shared_ptr<Engine::SceneObject> framework, mainObject;
    ZK::FW::EventManager* events = nullptr;
    ZK::FW::FsmManager* fsm = nullptr;
    std::vector<Received> received;
};

TEST_F(MainTest, FillsTheHubFromTheRegistryAndLeavesMissingManagersNull) {
    using ZK::Game::AOTGameEntry;
    EXPECT_EQ(AOTGameEntry::eventManager, events);
    EXPECT_EQ(AOTGameEntry::fsmManager, fsm);
    EXPECT_EQ(AOTGameEntry::baseMgr, nullptr);
    EXPECT_EQ(AOTGameEntry::procedureManager, nullptr);
    EXPECT_EQ(AOTGameEntry::sceneMgr, nullptr);
    // Without the bundle resource manager there is no hot-update service: logged, and the frames go on.
    EXPECT_EQ(AOTGameEntry::HotUpdateService, nullptr);
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Exception, "资源下载系统和资源管理系统不匹配！"));
    player->RunFrames(3);
    // Main survives scene loads.
    EXPECT_EQ(mainObject->GetScene().Name(), "DontDestroyOnLoad");
}

// A press is the change from up to down. Holding the key over further frames must add nothing.
TEST_F(MainTest, TheBackKeyFiresOneEventPerPressDispatchedAtTheNextFrame) {
    Engine::InputSimulator::SetKey(Engine::KeyCode::Escape, true);
    player->RunFrame(1.0 / 60);  // key goes down: fired after the event manager's update
    EXPECT_TRUE(received.empty());
    player->RunFrame(1.0 / 60);  // dispatched; the key is held, so nothing new
    player->RunFrame(1.0 / 60);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, ZK::Game::BackBtnGameAppEventArgs::EventId);
    EXPECT_NE(dynamic_cast<ZK::Game::Main*>(received[0].sender), nullptr);

    // The key has to be seen up for one frame before it can count as pressed again. Of the three
    // frames that follow, the first fires, the second dispatches and the third shows that holding
    // adds nothing, so the total is 2.
    Engine::InputSimulator::SetKey(Engine::KeyCode::Escape, false);
    player->RunFrame(1.0 / 60);
    Engine::InputSimulator::SetKey(Engine::KeyCode::Escape, true);
    player->RunFrames(3);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(MainTest, RestartGameAppQueuesTheRequestWithItsVersionCheckFlag) {
    // Two requests with different flags show that the queue keeps both, in order, and does not
    // merge them: 1 arrives first, then 0.
    ZK::Game::GameAppHelper::RestartGameApp(true);
    ZK::Game::GameAppHelper::RestartGameApp(false);
    EXPECT_TRUE(received.empty());  // queued, not dispatched at once
    player->RunFrame(1.0 / 60);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].checkVersion, 1);
    EXPECT_EQ(received[1].checkVersion, 0);
    // RestartGameApp is called without an object, so a shared sender object stands in, and its
    // type names the helper class.
    EXPECT_EQ(received[0].sender, ZK::Game::GameAppHelper::Sender());
    EXPECT_EQ(received[0].sender->GetType(), Engine::TypeOf<ZK::Game::GameAppHelper>());

    // A pooled instance comes back cleared.
    auto* e = ZK::Game::RestartHotfixGameAppEventArgs::Create(true);
    ZK::FW::ReferencePool::Release(e);
    // Acquire is used instead of Create because Create would set the flag itself and hide a value
    // left over from the released event.
    auto* again = ZK::FW::ReferencePool::Acquire<ZK::Game::RestartHotfixGameAppEventArgs>();
    EXPECT_FALSE(again->CheckVersion);
    ZK::FW::ReferencePool::Release(again);
}

// Handlers are subscribed by id, so two classes with the same id would receive each other's
// events.
TEST(AppEvents, IdsDifferFromEachOtherAndFromOtherEventClasses) {
    const int back = ZK::Game::BackBtnGameAppEventArgs::EventId;
    const int restart = ZK::Game::RestartHotfixGameAppEventArgs::EventId;
    EXPECT_NE(back, restart);
    EXPECT_NE(back, ZK::FW::LoadSceneSuccessEventArgs::EventId);
    EXPECT_NE(restart, ZK::FW::LoadSceneSuccessEventArgs::EventId);
    auto* e = ZK::Game::BackBtnGameAppEventArgs::Create();
    EXPECT_EQ(e->Id(), back);
    ZK::FW::ReferencePool::Release(e);
}

}  // namespace
