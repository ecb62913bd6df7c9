// The sample launch scene, loaded by the player as the demo loads it.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "launch/SampleComponents.h"
#include "support/TempDir.h"

// Loading the scene is enough to register the managers, so their order is read before any frame
// has run; the procedure checks then step the player by hand. The player lives in an inner scope
// so that the registry can be looked at once more after the player is gone.
TEST(SampleLaunch, ManagersRunInPriorityOrderAndTheEntranceProcedureStartsAtTheEndOfTheFirstFrame) {
    ZKTest::TempDir dir;
    // Has to exist before the first frame runs, because the entrance line checked further down is
    // written during that frame.
    Engine::LogCapture log;
    Samples::RegisterSampleTypes();
    Engine::PlayerConfig config;
    config.manualClock = true;
    config.dataPath = (dir / "data").string();
    config.persistentDataPath = (dir / "persistent").string();
    config.temporaryCachePath = (dir / "cache").string();
    config.sceneFolders = {std::string(ZK_SOURCE_DIR) + "/samples/launch"};
    {
        Engine::Player player(config);
        ASSERT_TRUE(Engine::SceneManager::LoadScene("Launch").IsValid());
        std::vector<std::string> order;
        for (auto* m : ZK::FW::FrameworkManagerManager::GetManagers()) order.push_back(m->GetType()->FullName());
        // Priority first (100, 60, 0 ..., -100); equal priorities in the order the scene file created them.
        EXPECT_EQ(order, (std::vector<std::string>{"ZK.FW.EventManager", "ZK.FW.FsmManager", "ZK.FW.WebRequestMgr",
                                                   "ZK.FW.BaseMgr", "ZK.FW.DataNodeManager", "ZK.FW.ObjectPoolMgr",
                                                   "ZK.FW.ProcedureManager"}));

        auto* procedures = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::ProcedureManager>();
        // A fatal check, since the pointer is dereferenced below; it leaves the test and still
        // destroys the player.
        ASSERT_NE(procedures, nullptr);
        player.RunFrame(1.0 / 60);
        ASSERT_NE(procedures->CurrentProcedure(), nullptr);
        EXPECT_EQ(procedures->CurrentProcedure()->GetType(), Engine::TypeOf<Samples::ProcedureSampleStart>());
        // Frames 2 to 5: within them the start procedure must have handed over to the running one.
        player.RunFrames(4);
        EXPECT_EQ(procedures->CurrentProcedure()->GetType(), Engine::TypeOf<Samples::ProcedureSampleRunning>());
        EXPECT_TRUE(log.Contains("Entered the entrance procedure Samples.ProcedureSampleStart at frame 1"));
    }
    // The destroyed managers leave the registry with their components.
    EXPECT_TRUE(ZK::FW::FrameworkManagerManager::GetManagers().empty());
}
