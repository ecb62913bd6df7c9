// The launch procedure's set-up as the later steps see it, and the splash entrance that skips it.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/App/SDK/SdkConfig.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "Engine/Application.h"
#include "Engine/Camera.h"
#include "Engine/JavaHost.h"
#include "Engine/Rendering/CameraRenderPipelineData.h"
#include "Engine/SceneObject.h"
#include "Engine/UI/UIToolkit.h"
#include "FrameworkAOT/Utility/Util.h"
#include "Plugins/script/SDK/NorvaneSupportAndroid.h"
#include "LaunchHarness.h"
#include "devgate/DevGateServer.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

using namespace LaunchTest;
using ZK::Game::AOTGameEntry;
namespace fs = std::filesystem;

namespace {

const std::string kLaunch = "ZK.Game.ProcedureLaunch";
const std::string kInit = "ZK.Game.ProcedureInitResource";
const std::string kLoad = "ZK.Game.ProcedureLoadAssembly";

// Every test here builds on the launch procedure as entrance. A test can still put another name in
// entrance after SetUp and before StartLaunch, as the splash test does.
class ProcedureLaunchTest : public LaunchHarness {
protected:
    void SetUp() override {
        LaunchHarness::SetUp();
        entrance = kLaunch;
    }
};

TEST_F(ProcedureLaunchTest, SetsUpTheLaunchAndShowsTheFirstProgressBeforeTheResourceStartUp) {
    // The marker has to be in the app folder before StartLaunch, because the launch procedure
    // decides on hot code during that call and the checks below read the result straight after it.
    tree.dir.Write("app/hotcode_off", "");
    StartLaunch();
    ASSERT_EQ(Current(), kLaunch);
    // The view is open with its first progress and tips before the first frame of the resource start-up.
    EXPECT_EQ(launchView->calls.front(), "Open");
    ASSERT_FALSE(launchView->progressSet.empty());
    // Looks at the first value of the history, not the latest, so progress that later steps add
    // cannot hide a wrong start.
    EXPECT_FLOAT_EQ(launchView->progressSet.front(), 0.01f);
    EXPECT_EQ(launchView->tipsUp, (std::vector<std::string>{"Checking"}));
    EXPECT_EQ(launchView->tips, (std::vector<std::string>{"start_game"}));
    EXPECT_EQ(Engine::Application::TargetFrameRate(), 60);
    auto& ui = Engine::UI::UIToolkit::Current();
    EXPECT_EQ(ui.Fonts().DefaultFont(), "ROWDIES-LIGHT");
    // A develop build with the marker has hot code off, and logs everything.
    EXPECT_TRUE(AOTGameEntry::baseMgr->DisableHotCode);
    EXPECT_EQ(ZK::FW::Log::GetLogLevel(), ZK::FW::Log::ELogLevel::Info);
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "InitHotCodeSettings set enable: False"));
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    // Compares the whole path in order: the version check is still entered with hot code off, and
    // no procedure may appear twice or in between.
    EXPECT_EQ(Entered(), (std::vector<std::string>{kLaunch, kInit, "ZK.Game.ProcedureHotUpdateCheckVersion", kLoad}));
}

TEST_F(ProcedureLaunchTest, AProductionBuildHasHotCodeOnEvenWithTheMarkerAndLogsErrorsOnly) {
    tree.dir.Write("app/hotcode_off", "");
    // Same marker as in the develop case, so the stage file alone accounts for the different
    // outcome below.
    StartLaunch(true, [&] { tree.dir.Write("app/stage", "Production"); });
    EXPECT_FALSE(AOTGameEntry::baseMgr->DisableHotCode);
    EXPECT_EQ(ZK::FW::Log::GetLogLevel(), ZK::FW::Log::ELogLevel::Error);
    EXPECT_EQ(Engine::Debug::FilterLogType(), Engine::LogType::Error);
}

// The disk is full before the very first launch: the view opens all the same, the resource start-up's retry alert
// names the cause, and the retry once space was freed completes the start-up.
TEST_F(ProcedureLaunchTest, AFullDiskAtTheFirstLaunchIsARetryAlertNamingItAndTheRetryAfterSpaceIsFreedGoesOn) {
    ZKTest::SmallDisk disk(tree.dir / "disk");
    if (!disk.Ok()) GTEST_SKIP() << "mounting a small file system needs a right this run lacks";
    // The data folder and the preferences on the full disk.
    const fs::path data = disk.Folder() / "persistent";
    fs::create_directories(data);
    config.persistentDataPath = data.string();
    config.preferencesPath = (disk.Folder() / "preferences").string();
    disk.Fill();
    launchView->onAlert = [&] { disk.Free(); };
    StartLaunch();
    ASSERT_FALSE(launchView->calls.empty());
    EXPECT_EQ(launchView->calls.front(), "Open");
    ASSERT_TRUE(RunUntilProcedure(kLoad)) << Current();
    ASSERT_EQ(launchView->alerts.size(), 1u);
    EXPECT_EQ(launchView->alerts[0], "Init resource failed : No space left on device.");
    EXPECT_EQ(ZKTest::ReadFile(data / "version.txt"), "1.0.0");
    EXPECT_EQ(ZKTest::ReadFile(data / "transform_version.txt"), "1.0.0");
}

TEST_F(ProcedureLaunchTest, TheUICamerasDrawOverTheGameWithTheSecondRenderer) {
    StartLaunch();
    ASSERT_EQ(Current(), kLaunch);
    using Engine::CameraRenderPipelineData;
    auto& ui = Engine::UI::UIToolkit::Current();
    Engine::Camera& stage = ui.StageCamera();
    EXPECT_EQ(stage.GetSceneObject()->Name(), "Stage Camera");
    EXPECT_EQ(CameraRenderPipelineData::Of(stage).RenderType(), Engine::CameraRenderType::Overlay);
    EXPECT_EQ(CameraRenderPipelineData::Of(stage).RendererIndex(), 1);

    // A camera the toolkit makes later, and a new stage camera after the first was destroyed, are set up alike;
    // a camera made elsewhere is not a UI camera.
    ASSERT_TRUE(RunUntilProcedure(kInit));
    Engine::Camera& later = ui.CreateCamera("UI Texture Camera");
    EXPECT_EQ(CameraRenderPipelineData::Of(later).RenderType(), Engine::CameraRenderType::Overlay);
    EXPECT_EQ(CameraRenderPipelineData::Of(later).RendererIndex(), 1);
    Engine::Object::DestroyImmediate(stage.GetSceneObject());
    Engine::Camera& again = ui.StageCamera();
    EXPECT_NE(&again, &stage);
    EXPECT_EQ(CameraRenderPipelineData::Of(again).RenderType(), Engine::CameraRenderType::Overlay);
    EXPECT_EQ(CameraRenderPipelineData::Of(again).RendererIndex(), 1);
    auto game = Engine::SceneObject::Create("Game Camera");
    Engine::Camera* gameCamera = game->AddComponent<Engine::Camera>();
    EXPECT_EQ(CameraRenderPipelineData::Of(*gameCamera).RenderType(), Engine::CameraRenderType::Base);
    EXPECT_EQ(CameraRenderPipelineData::Of(*gameCamera).RendererIndex(), CameraRenderPipelineData::kDefaultRenderer);
}

TEST_F(ProcedureLaunchTest, TheGateIsAskedWithTheInstallationsDeviceIdSoItsWhiteListCanHoldIt) {
    tree.dir.Write("app/channel.csc", "eyJHYW1lSWQiOjQyfQ==");  // {"GameId":42}: the publisher SDK starts
    // The SDK's state is the process's: this launch starts it as a new process would, and it is let go after.
    auto resetSdk = [] {
        ZK::Game::InitSdk::Reset();
        ZK::Game::SdkConfig::Reset();
        norvanesdk::NorvaneSupportAndroid::ResetInstance();
        Norvane::Util::s_SDKGetDeviceIDFunc = nullptr;
    };
    StartLaunch(true, resetSdk);
    const bool launched = RunUntilProcedure(kLoad);
    resetSdk();
    ASSERT_TRUE(launched);
    const std::vector<std::string> bodies = GateBodies();
    ASSERT_FALSE(bodies.empty());
    const std::string deviceId = nlohmann::json::parse(bodies.front()).value("device_id", "");
    // The id the simulated host made for this installation and keeps in its data folder.
    EXPECT_EQ(deviceId, ZKTest::ReadFile(std::filesystem::path(Engine::Application::PersistentDataPath()) /
                                         Engine::JavaSdkSimulator::kDeviceIdFile));
    EXPECT_NE(deviceId, "0x0");
    DevGate::GatePolicy policy;
    policy.whiteDeviceIds = {deviceId};
    EXPECT_EQ(DevGate::DevGateServer::Answer(policy, bodies.front())->value("isWhiteDevice", false), true);
}

TEST_F(ProcedureLaunchTest, TheSplashEntranceGoesStraightToTheResourceStartUpWithoutAView) {
    entrance = "ZK.Game.ProcedureSplash";
    StartLaunch();
    ASSERT_TRUE(RunUntilProcedure(kInit));
    // An empty call list means that not even "Open" reached the view, which the launch entrance
    // calls first.
    EXPECT_TRUE(launchView->calls.empty());
    EXPECT_EQ(AOTGameEntry::HotUpdateService->HotUpdateView(), nullptr);
}

}  // namespace
