// The whole launch with a hot update, on the sample game as the build packs it (1.0.0 in the app package, 1.0.1
// on the content network), the development gate and a content server on 127.0.0.1:
//  - the demo's road (samples/launch/demo-launch.sh, as scripts/demo runs it): the player draws its loading
//    screen in the terminal, the bar moving with the download, the failed download's retry alert answered by a
//    click, and the launch going on to GameApp.Init of 1.0.1;
//  - a restart of the game asking for a version check, when the gate now offers new hot-update code: the code
//    already loaded cannot be replaced in this process, so the launch asks for a restart (an alert answered by
//    a click) and quits the app.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/HotUpdateService/BundleHotUpdateService.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/Helper/GameAppHelper.h"
#include "Engine/Application.h"
#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/HotCode/ModuleRuntime.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "FrameworkAOT/Utility/NativeLuaLibrary.h"
#include "devgate/DevGateServer.h"
#include "player/Registration.h"
#include "launch/DemoFinish.h"
#include "launch/SampleComponents.h"
#include "support/OwnProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One drawing of the terminal screen in the player's output: "[screen] frame N" and the lines below it.
struct Drawing {
    size_t begin = 0, end = 0;
    std::string text;
};

std::vector<Drawing> Drawings(const std::string& out) {
    std::vector<Drawing> drawings;
    const std::string head = "[screen] frame ";
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
        Drawing d;
        d.begin = at;
        size_t line = out.find('\n', at);
        // A drawing's lines are headed "== [order] name ==" or indented.
        while (line != std::string::npos && line + 1 < out.size() && (out[line + 1] == ' ' || out[line + 1] == '=')) {
            size_t next = out.find('\n', line + 1);
            d.text += out.substr(line + 1, next == std::string::npos ? std::string::npos : next - line);
            line = next;
        }
        d.end = line == std::string::npos ? out.size() : line;
        drawings.push_back(std::move(d));
    }
    return drawings;
}

// The value of the drawn progress bar ("progress bar progressBar |###---| 31/100"), or -1 when none is drawn.
int BarValue(const std::string& drawing) {
    const size_t at = drawing.find("progress bar progressBar |");
    if (at == std::string::npos) return -1;
    return std::atoi(drawing.c_str() + drawing.find("| ", at + 26) + 2);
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

TEST(DemoLaunch, TheScreenShowsTheDownloadAndARetryAlertAnsweredByAClickThenTheNewVersionRuns) {
    ZKTest::TempDir work{"zk-demo"};
    const std::string command = "bash '" + std::string(ZK_SOURCE_DIR) + "/samples/launch/demo-launch.sh' '" +
                                ZK_BINARY_DIR + "' '" + (work / "run").string() + "' >'" +
                                (work / "demo.out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string said = ReadAll(work / "run" / "player.out");
    ASSERT_EQ(status, 0) << ReadAll(work / "demo.out") << ReadAll(work / "run" / "player.err");

    const std::vector<Drawing> drawings = Drawings(said);
    // The bar moves with the download: drawn with the download's tip at two values at least, never backward.
    std::vector<int> bar;
    for (const Drawing& d : drawings)
        if (d.text.find("text field txtUp: Updating ") != std::string::npos) bar.push_back(BarValue(d.text));
    ASSERT_GE(bar.size(), 2u) << said;
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << said;
    EXPECT_LT(bar.front(), bar.back()) << said;

    // The failed download's retry alert, drawn with its texts and buttons, then answered by its Retry button.
    auto alert = std::find_if(drawings.begin(), drawings.end(), [](const Drawing& d) {
        return d.text.find("== [10010] Alert ==") != std::string::npos;
    });
    ASSERT_NE(alert, drawings.end()) << said;
    EXPECT_NE(alert->text.find("text field content: Update files failed : "), std::string::npos) << alert->text;
    EXPECT_NE(alert->text.find("button btnLeft [Retry]"), std::string::npos) << alert->text;
    EXPECT_NE(alert->text.find("button btnRight [Contact us]"), std::string::npos) << alert->text;
    const size_t click = said.find("[screen] click Alert/btnLeft [Retry]\n", alert->end);
    ASSERT_NE(click, std::string::npos) << said;
    auto after = std::find_if(drawings.begin(), drawings.end(), [&](const Drawing& d) { return d.begin > click; });
    ASSERT_NE(after, drawings.end()) << said;
    EXPECT_EQ(after->text.find("Alert =="), std::string::npos) << after->text;

    // Then the launch went on: the resource version is the new one and its GameApp.Init ran, once.
    EXPECT_NE(said.find("text field _txtResVersion: res:1.0.1"), std::string::npos) << said;
    EXPECT_NE(said.find("[Assembly-Game 1.0.1] Init #1"), std::string::npos) << said;
    EXPECT_EQ(said.find("[Assembly-Game 1.0.0]"), std::string::npos) << said;
    EXPECT_NE(said.find("[demo] the game is running; quitting"), std::string::npos) << said;
    EXPECT_FALSE(ReadAll(work / "run" / "gate-requests.log").empty());
    // The sample app package has its channel configuration: the SDK starts with its game id, without an error.
    const std::string log = ReadAll(work / "run" / "player.err");
    EXPECT_EQ(log.find("InitSDK init Exception"), std::string::npos) << log;
    EXPECT_NE(log.find("NorvaneSDK Init: (1001, "), std::string::npos) << log;
}

TEST_F(HotUpdateLaunch, NewHotCodeAfterLoadingBeganQuitsTheAppForARestart) {
    // A process of its own: the launch loads "Assembly-Game" 1.0.0, which stays loaded for the process.
    ZKTest::InOwnProcess([&] {
        // First the gate has nothing newer than the app: the launch loads and runs 1.0.0.
        DevGate::GatePolicy current;
        current.latestVersion = "1.0.0";
        gate->SetPolicy(current);

        ZKPlayer::RegisterAllTypes();  // as the player does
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
        // The app's built-in resources: the launcher's UI package and the tips table.
        fs::create_directories(dir / "data" / "Resources");
        for (const char* resources : {"samples/ui/Resources", "samples/launch/Resources"})
            fs::copy(fs::path(ZK_SOURCE_DIR) / resources, dir / "data" / "Resources",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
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
        // The restart alert was drawn and answered by a click on its Confirm button.
        EXPECT_NE(said.find("text field content: Application restart required.\n"), std::string::npos) << said;
        EXPECT_NE(said.find("[screen] click Alert/btnLeft [Confirm]\n"), std::string::npos) << said;
        EXPECT_TRUE(log.Contains("needs to restart app."));
        // The package has its channel.csc.
        EXPECT_FALSE(log.Contains(Engine::LogType::Error, "InitSDK init Exception"));
        ZK::Game::AOTGameEntry::Reset();
        ZK::Game::BundleHotUpdateService::ViewFactory = nullptr;
    });
}
