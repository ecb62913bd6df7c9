// Entering the game: "Init" of ZK.Game.GameApp in the entry module, the restart request (once per entry, DeInit
// then Init again on the same code), and the entries without a usable entry module.
#include <algorithm>

#include "BuiltinAOT/Framework/Base/Variable/VarAssembly.h"
#include "BuiltinAOT/Framework/DataNode/IDataNodeManager.h"
#include "BuiltinAOT/Framework/Event/IEventManager.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/EventArgs/RestartHotfixGameAppEventArgs.h"
#include "BuiltinAOT/Game/Helper/GameAppHelper.h"
#include "BuiltinAOT/Game/Procedure/HotCodeLaunch.h"
#include "Engine/Assembly.h"
#include "Engine/HotCode/ModuleRuntime.h"

namespace {

constexpr const char* kLoad = "ZK.Game.ProcedureLoadAssembly";
constexpr const char* kGameApp = "ZK.Game.ProcedureGameApp";

// A statically linked "Assembly-Game" whose GameApp counts its calls, as game code with static state would.
namespace TestGame {
class GameApp {};
int inits = 0;
int deinits = 0;
void Init() { ++inits; }
void DeInit() { ++deinits; }
const Engine::HotCode::ModuleStaticMethod kMethods[] = {{"Init", &Init}, {"DeInit", &DeInit}};
const Engine::HotCode::ModuleType kTypes[] = {{"ZK.Game.GameApp", &typeid(GameApp), kMethods, 2}};
const Engine::HotCode::ModuleDescription kDescription{Engine::HotCode::kModuleAbiVersion, "Assembly-Game", kTypes, 1};
}  // namespace TestGame

class GameApp : public HotCodeTest::HotCodeLaunch {
protected:
    void SetUp() override {
        HotCodeLaunch::SetUp();
        auto registered = Engine::HotCode::ModuleRuntime::RegisterStatic(TestGame::kDescription);
        ASSERT_TRUE(registered) << registered.Error().Message();
        TestGame::inits = TestGame::deinits = 0;
        WriteManifest(R"({"PatchAOTAssemblies": [], "HotUpdateAssemblies": []})");
        Pack();
    }
    int RestartHandlers() const {
        return ZK::Game::AOTGameEntry::eventManager->Count(ZK::Game::RestartHotfixGameAppEventArgs::EventId);
    }
    int Entries(const std::string& name) const { return static_cast<int>(std::count(entered.begin(), entered.end(), name)); }
};

}  // namespace

TEST_F(GameApp, TwoRestartsInOneFrameCallDeInitOnceThenInitAgainOnTheSameCode) {
    // Hot code off: the entry module is the one linked into the process.
    Start({.disableHotCode = true});
    ASSERT_TRUE(RunUntilProcedure(kGameApp));
    EXPECT_EQ(TestGame::inits, 1);
    EXPECT_EQ(RestartHandlers(), 1);
    EXPECT_NE(std::find(view->tips.begin(), view->tips.end(), "login_game"), view->tips.end());

    // A restart asking for a version check while hot update is off goes to the assembly load.
    ZK::Game::GameAppHelper::RestartGameApp(true);
    ZK::Game::GameAppHelper::RestartGameApp(false);
    ASSERT_TRUE(Pump([] { return TestGame::inits == 2; }));
    RunFrames(3);
    EXPECT_EQ(TestGame::deinits, 1);
    EXPECT_EQ(TestGame::inits, 2);
    EXPECT_EQ(Entries(kLoad), 2);
    EXPECT_EQ(Entries(kGameApp), 2);
    EXPECT_EQ(Current(), kGameApp);
    EXPECT_EQ(entered.back(), kGameApp);
    // The new entry listens again, once.
    EXPECT_EQ(RestartHandlers(), 1);
    EXPECT_EQ(Engine::HotCode::ModuleRuntime::Find("Assembly-Game")->IsStatic(), true);
}

TEST_F(GameApp, WithoutAnEntryModuleItSaysSoSubscribesNothingAndLeavesCleanly) {
    Start({.firstProcedure = kGameApp});
    ASSERT_TRUE(RunUntilProcedure(kGameApp));
    EXPECT_EQ(FrameworkLines("热更主程序集为空"), 1);
    EXPECT_EQ(RestartHandlers(), 0);
    ZK::Game::GameAppHelper::RestartGameApp(false);
    RunFrames(3);
    EXPECT_EQ(Current(), kGameApp);
    EXPECT_EQ(TestGame::deinits, 0);
    // Leaving at shutdown unsubscribes nothing it did not subscribe.
    roots.clear();
    player.reset();
    EXPECT_EQ(engineLog.Count(Engine::LogType::Exception), 0u);
}

TEST_F(GameApp, AnEntryModuleWithoutTheEntryClassIsReportedAndARestartStillGoesOn) {
    Start({.firstProcedure = kGameApp});
    ZK::Game::AOTGameEntry::dataNodeManager->SetData(
        "EntryMainAssembly", ZK::FW::VarAssembly::From(std::make_shared<Engine::Assembly>("Other-Game")));
    ASSERT_TRUE(RunUntilProcedure(kGameApp));
    EXPECT_EQ(FrameworkLines("找不到ZK.Game.GameApp"), 1);
    EXPECT_EQ(TestGame::inits, 0);

    ZK::Game::GameAppHelper::RestartGameApp(false);
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    // The exit lookup ran and failed the same way; nothing of another module was called.
    EXPECT_EQ(FrameworkLines("找不到ZK.Game.GameApp"), 2);
    EXPECT_EQ(TestGame::deinits, 0);
}
