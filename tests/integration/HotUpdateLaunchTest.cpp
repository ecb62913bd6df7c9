// The whole launch with a hot update, on the sample game as the build packs it (1.0.0 in the app package, both
// versions on the content network), the development gate and a content server on 127.0.0.1:
//  - the demo's road: the player executable runs the launch scene through the update to GameApp.Init of 1.0.1;
//  - a restart of the game asking for a version check, when the gate now offers new hot-update code: the code
//    already loaded cannot be replaced in this process, so the launch quits the app for a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/HotUpdateService/BundleHotUpdateService.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Framework/Resource/ResourceTypes.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "BuiltinAOT/Game/Helper/GameAppHelper.h"
#include "Engine/Application.h"
#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/EngineTypes.h"
#include "Engine/HotCode/ModuleRuntime.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "FrameworkAOT/Utility/NativeLuaLibrary.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "Plugins/script/SdkTypes.h"
#include "devgate/DevGateServer.h"
#include "launch/DemoFinish.h"
#include "launch/SampleComponents.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HotUpdateLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path samples = ZK_SAMPLE_HOTCODE_DIR;
        fs::copy(samples / "app", dir / "app", fs::copy_options::recursive);
        content = std::make_unique<Engine::Bundles::DevContentServer>(samples / "cdn");
        content->Start();
        DevGate::GatePolicy policy;
        policy.latestVersion = "1.0.1";
        policy.lowestAppVersion = "1.0.0";
        gate = std::make_unique<DevGate::DevGateServer>(policy, dir / "gate-requests.log");
        gate->Start(0);
        dir.Write("app/version.txt", "1.0.0");
        dir.Write("app/stage", "Develop");
        dir.Write("app/config.json", R"({"Develop": {"Gate": ")" + gate->BaseUrl() + R"(", "Hotupdate": ")" +
                                         content->BaseUrl() + R"(", "BackupHotupdates": [")" + content->BaseUrl() +
                                         R"("]}})");
    }
    void TearDown() override {
        gate->Stop();
        content->Stop();
    }

    ZKTest::TempDir dir;
    std::unique_ptr<Engine::Bundles::DevContentServer> content;
    std::unique_ptr<DevGate::DevGateServer> gate;
};

}  // namespace

TEST_F(HotUpdateLaunch, ThePlayerUpdatesTheGameAndRunsTheNewVersionsInit) {
    const std::string out = (dir / "player.out").string(), err = (dir / "player.err").string();
    const std::string command =
        "LD_LIBRARY_PATH='" + fs::path(ZK_NATIVE_LUA_LIB).parent_path().string() + "' '" + ZK_PLAYER_EXE +
        "' --scene=HotLaunch --frames=7200 --sceneFolders='[\"" + ZK_SOURCE_DIR + "/samples/launch\"]'" +
        " --streamingAssetsPath='" + (dir / "app").string() + "' --dataPath='" + (dir / "data").string() +
        "' --persistentDataPath='" + (dir / "persistent").string() + "' --temporaryCachePath='" +
        (dir / "cache").string() + "' >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    const std::string said = ReadAll(out);
    ASSERT_EQ(status, 0) << said << ReadAll(err);

    // The update: the new code came from the content network, with its progress on the loading screen.
    EXPECT_NE(said.find("[launch] downloading"), std::string::npos) << said;
    EXPECT_NE(said.find("[launch] app: 1.0.0  res: 1.0.1"), std::string::npos) << said;
    // The new version's Init ran, once, and the launch finished by itself.
    EXPECT_NE(said.find("[Assembly-Game 1.0.1] Init #1"), std::string::npos) << said;
    EXPECT_EQ(said.find("[Assembly-Game 1.0.0]"), std::string::npos) << said;
    EXPECT_NE(said.find("[demo] the game is running; quitting"), std::string::npos) << said;
    EXPECT_FALSE(ReadAll(dir / "gate-requests.log").empty());
}

TEST_F(HotUpdateLaunch, NewHotCodeAfterLoadingBeganQuitsTheAppForARestart) {
    // First the gate has nothing newer than the app: the launch loads and runs 1.0.0.
    DevGate::GatePolicy current;
    current.latestVersion = "1.0.0";
    gate->SetPolicy(current);

    Engine::RegisterEngineTypes();
    ZK::FW::RegisterFrameworkTypes();
    Norvane::RegisterUtilityTypes();
    ZK::Game::RegisterResourceTypes();
    norvanesdk::RegisterSdkTypes();
    ZK::Game::RegisterGameTypes();
    Samples::RegisterSampleTypes();
    Norvane::NativeLuaLibrary::SetPath(ZK_NATIVE_LUA_LIB);
    Engine::LogCapture log;

    Engine::PlayerConfig config;
    config.manualClock = true;
    config.platform = Engine::RuntimePlatform::Android;
    config.streamingAssetsPath = (dir / "app").string();
    config.dataPath = (dir / "data").string();
    config.persistentDataPath = (dir / "persistent").string();
    config.temporaryCachePath = (dir / "cache").string();
    config.sceneFolders = {std::string(ZK_SOURCE_DIR) + "/samples/launch"};
    std::string loadedDigest;
    // Runs with standard output captured; a failed assertion ends only this part, so the output is shown.
    auto launch = [&] {
        Engine::Player player(config);
        ASSERT_TRUE(Engine::SceneManager::LoadScene("HotLaunch").IsValid());
        // The game keeps running here until the test asks for the restart.
        Engine::SceneObject* main = Engine::SceneObject::Find("Main");
        ASSERT_NE(main, nullptr);
        ASSERT_NE(main->GetComponent<Samples::DemoFinish>(), nullptr);
        main->GetComponent<Samples::DemoFinish>()->quitAfterGameFrames = 0;
        auto* procedures = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::ProcedureManager>();
        auto current = [&] {
            if (Engine::Time::FrameCount() < 2) return std::string();  // the FSM starts at the end of frame 1
            auto* p = procedures ? procedures->CurrentProcedure() : nullptr;
            return p && p->GetType() ? p->GetType()->FullName() : std::string();
        };
        auto runUntil = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 20000 && !done(); ++i) {
                player.RunFrame(1.0 / 30);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return done();
        };
        ASSERT_TRUE(runUntil([&] { return current() == "ZK.Game.ProcedureGameApp"; })) << current();
        auto loaded = Engine::HotCode::ModuleRuntime::Find("Assembly-Game");
        ASSERT_NE(loaded, nullptr);
        loadedDigest = loaded->Sha256();

        // Now the gate offers 1.0.1, whose hot-update bundle differs; the game asks for a restart with a check.
        DevGate::GatePolicy newer;
        newer.latestVersion = "1.0.1";
        gate->SetPolicy(newer);
        ZK::Game::GameAppHelper::RestartGameApp(true);
        ASSERT_TRUE(runUntil([] { return Engine::Application::IsQuitRequested(); }));
        // The code in this process is still the one loaded first.
        EXPECT_EQ(Engine::HotCode::ModuleRuntime::Find("Assembly-Game")->Sha256(), loadedDigest);
    };
    testing::internal::CaptureStdout();
    std::string thrown;
    try {
        launch();
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(thrown, "");
    ASSERT_FALSE(loadedDigest.empty()) << said;
    EXPECT_NE(said.find("[Assembly-Game 1.0.0] Init #1"), std::string::npos) << said;
    EXPECT_NE(said.find("[Assembly-Game 1.0.0] DeInit"), std::string::npos) << said;
    EXPECT_EQ(said.find("[Assembly-Game 1.0.1]"), std::string::npos) << said;
    EXPECT_NE(said.find("[launch] alert: "), std::string::npos) << said;
    EXPECT_TRUE(log.Contains("needs to restart app."));
    ZK::Game::AOTGameEntry::Reset();
    ZK::Game::BundleHotUpdateService::ViewFactory = nullptr;
}
