// The settings manager: game speed, settings applied at creation, the start-up switches and marker files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Framework/Utility/Utility.Converter.h"
#include "BuiltinAOT/Framework/Utility/Utility.Json.h"
#include "BuiltinAOT/Framework/Utility/Utility.Zip.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultJsonHelper.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultLogHelper.h"
#include "Engine/Application.h"
#include "Engine/Scene.h"
#include "Engine/Time.h"

using namespace ZK::FW;

namespace {

// Holds the player as a member so that a test can launch twice: it resets the player first, and
// the next Launch builds a fresh one over the same directory.
class BaseMgrTest : public ZKTest::FrameworkTest {
protected:
    void TearDown() override {
        // The player goes before the base fixture's own clean-up, because its configuration was
        // made from the fixture's directory.
        player.reset();
        FrameworkTest::TearDown();
    }

    // Starts a player (a device, or the editor) and loads a launch scene holding a BaseMgr with `fields`.
    BaseMgr* Launch(const nlohmann::json& fields, bool editor = false, float dpi = 440) {
        auto config = ZKTest::ManualPlayerConfig(dir);
        config.isEditor = editor;
        config.screenDpi = dpi;
        player = std::make_unique<Engine::Player>(config);
        // nlohmann::json reads a braced list as an object when each element is a pair that starts
        // with a string, and as an array otherwise. The extra brace pairs therefore make
        // one-element arrays:
        // {"objects":[{"name":"Launch","components":[{"type":...,"fields":...}]}]}.
        nlohmann::json scene = {{"objects", {{{"name", "Launch"}, {"components", {{{"type", "ZK.FW.BaseMgr"}, {"fields", fields}}}}}}}};
        // The scene file has to be in place before LoadScene asks for it by name.
        dir.Write("scenes/Launch.scene.json", scene.dump());
        Engine::SceneManager::LoadScene("Launch");
        return FrameworkManagerManager::GetManager<BaseMgr>();
    }
    // Creates a marker file in the persistent directory. Its presence is what counts, so the text
    // is arbitrary. Call it before Launch, since the manager reads the markers while it is being
    // created.
    void Marker(const std::string& name) { dir.Write("persistent/" + name, "ignored contents"); }

    std::unique_ptr<Engine::Player> player;
};

}  // namespace

TEST_F(BaseMgrTest, GameSpeedPauseAndResume) {
    BaseMgr* base = Launch(nlohmann::json::object());
    ASSERT_NE(base, nullptr);
    // A negative speed is clamped to 0, and a speed of 0 counts as paused even though PauseGame
    // was not called.
    base->SetGameSpeed(-2);
    EXPECT_EQ(base->GameSpeed(), 0);
    EXPECT_EQ(Engine::Time::TimeScale(), 0);
    EXPECT_TRUE(base->IsGamePaused());

    base->SetGameSpeed(1.5f);
    // Pausing sets the time scale to 0 and remembers 1.5. If the second PauseGame below stored the
    // current speed again, it would remember 0 and ResumeGame would have nothing to restore.
    base->PauseGame();
    EXPECT_EQ(Engine::Time::TimeScale(), 0);
    base->PauseGame();  // paused already: the speed to restore stays 1.5
    base->ResumeGame();
    EXPECT_EQ(base->GameSpeed(), 1.5f);
    EXPECT_EQ(Engine::Time::TimeScale(), 1.5f);
    base->ResumeGame();  // not paused: nothing
    EXPECT_EQ(base->GameSpeed(), 1.5f);

    // A speed this close to 1 is still not normal, so the check has no tolerance as wide as 0.001.
    base->SetGameSpeed(0.999f);
    EXPECT_FALSE(base->IsNormalGameSpeed());
    base->SetGameSpeed(1);
    EXPECT_TRUE(base->IsNormalGameSpeed());

    // Turning never-sleep off gives a timeout of -2; the creation test below shows -1 for on.
    base->SetNeverSleep(false);
    EXPECT_EQ(Engine::Screen::SleepTimeout(), -2);
    base->SetRunInBackground(false);
    EXPECT_FALSE(Engine::Application::RunInBackground());
}

TEST_F(BaseMgrTest, CreationInstallsHelpersAndAppliesTheSceneSettings) {
    // The last argument is a screen density of 0, which exercises the fallback to 96 checked
    // below.
    Launch({{"_frameRate", 30}, {"_gameSpeed", 2.0}, {"_runInBackground", false}, {"_neverSleep", true}}, false, 0);
    EXPECT_NE(dynamic_cast<ZK::Game::DefaultLogHelper*>(Log::GetLogHelper()), nullptr);
    EXPECT_NE(dynamic_cast<ZK::Game::DefaultJsonHelper*>(Utility::Json::GetJsonHelper()), nullptr);
    EXPECT_NE(Utility::Zip::GetZipHelper(), nullptr);
    EXPECT_EQ(Engine::Application::TargetFrameRate(), 30);
    EXPECT_EQ(Engine::Time::TimeScale(), 2.0f);
    EXPECT_FALSE(Engine::Application::RunInBackground());
    EXPECT_EQ(Engine::Screen::SleepTimeout(), -1);
    EXPECT_EQ(Utility::Converter::ScreenDpi(), 96);  // the device reports no density

    // The second launch sets no fields, so it shows the defaults: a frame rate of 60 rather than
    // the 30 of the first launch. It also shows that a real density of 440 replaces the fallback
    // value.
    player.reset();
    Launch(nlohmann::json::object(), false, 440);
    EXPECT_EQ(Utility::Converter::ScreenDpi(), 440);
    EXPECT_EQ(Engine::Application::TargetFrameRate(), 60);
}

TEST_F(BaseMgrTest, DeviceBuildForcesBundleSwitchesAndReadsTheMarkerFiles) {
    struct Case {
        bool markers;
        bool loadLuaFromBundle;
        bool forceOpenLog;
        const char* line;
    };
    // The log line states the opposite of LoadLuaFromBundle. With load_lua.txt present, the
    // scene's true becomes false and the line says True; without it, the scene's true stays and
    // the line says False.
    for (const Case& c : {Case{true, false, true, "Load lua source : True"}, Case{false, true, false, "Load lua source : False"}}) {
        player.reset();
        // Deleting the directory keeps the first case's marker files from leaking into the second.
        // On the first pass both the reset and the removal have nothing to do.
        std::filesystem::remove_all(dir / "persistent");
        if (c.markers) {
            Marker("load_lua.txt");
            Marker("force_open_log.txt");
        }
        // Cleared so that the line matched below comes from this launch.
        engineLog.Clear();
        // The scene sets both bundle switches to false, so finding them true afterwards proves
        // that the device build overrides the scene.
        BaseMgr* base = Launch({{"EnableBundleMode", false}, {"EnableHotUpdate", false}, {"LoadLuaFromBundle", true}});
        ASSERT_NE(base, nullptr);
        EXPECT_TRUE(base->EnableBundleMode);
        EXPECT_TRUE(base->EnableHotUpdate);
        EXPECT_EQ(base->LoadLuaFromBundle, c.loadLuaFromBundle);
        EXPECT_EQ(base->ForceOpenLogOnDevice, c.forceOpenLog);
        EXPECT_FALSE(base->DisableHotCode);
        EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, c.line)) << c.line;
    }
}

TEST_F(BaseMgrTest, EditorKeepsTheSceneSwitchesOnlyInBundleMode) {
    Marker("load_lua.txt");
    Marker("force_open_log.txt");
    // With bundle mode off in the editor, the scene's true for the other two switches is dropped
    // as well.
    BaseMgr* base = Launch({{"EnableBundleMode", false}, {"EnableHotUpdate", true}, {"LoadLuaFromBundle", true}}, true);
    EXPECT_FALSE(base->EnableBundleMode);
    EXPECT_FALSE(base->EnableHotUpdate);
    EXPECT_FALSE(base->LoadLuaFromBundle);
    EXPECT_FALSE(base->ForceOpenLogOnDevice);  // marker files count on devices only

    player.reset();
    // Nothing has removed the marker files in between, yet LoadLuaFromBundle stays true, so
    // load_lua.txt has no effect in the editor even in bundle mode.
    base = Launch({{"EnableBundleMode", true}, {"EnableHotUpdate", true}, {"LoadLuaFromBundle", true}}, true);
    EXPECT_TRUE(base->EnableBundleMode);
    EXPECT_TRUE(base->EnableHotUpdate);
    EXPECT_TRUE(base->LoadLuaFromBundle);
    // The log is not cleared between the two launches, so this covers both of them.
    EXPECT_FALSE(engineLog.Contains("Load lua source"));
}

TEST_F(BaseMgrTest, AHelperThatCannotBeCreatedIsLoggedAndEverythingElseIsStillApplied) {
    // Two different failures: the first name belongs to a real class that is not a log helper, the
    // second to no class at all. Neither may stop the JSON helper, the frame rate or the switches
    // from being set up.
    BaseMgr* base = Launch({{"_logHelperTypeName", "ZK.Game.DefaultZipHelper"},
                            {"_zipHelperTypeName", "No.Such.Helper"},
                            {"_frameRate", 24},
                            {"EnableBundleMode", false}});
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(Log::GetLogHelper(), logHelper.get());  // the previous log helper stays
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error,
                                   "Unable to cast object of type 'ZK.Game.DefaultZipHelper' to type 'ZK.FW.ILogHelper'."));
    // An unknown class name is reported with the same message as a helper of the wrong type: it
    // says the helper is not an IZipHelper and gives the name.
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error, "InitZipHelper helper不是 IZipHelper 类型的, name==No.Such.Helper"));
    EXPECT_NE(dynamic_cast<ZK::Game::DefaultJsonHelper*>(Utility::Json::GetJsonHelper()), nullptr);
    EXPECT_EQ(Engine::Application::TargetFrameRate(), 24);
    EXPECT_TRUE(base->EnableBundleMode);  // never the scene's value in a device build
    // The test's own log helper was not replaced, so the framework's line lands there. In the
    // device test above, where the default helper is installed, the same kind of line is looked
    // for in the engine log.
    EXPECT_TRUE(logHelper->Contains(Log::ELogLevel::Info, "Load lua source : False"));
}
