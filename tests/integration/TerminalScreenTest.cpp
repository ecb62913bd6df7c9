// The sample launch's terminal screen over the launcher's loading screen: a drawing for each change only, and
// an alert's button pressed once, after it has been on the screen for the set number of frames.
#include <gtest/gtest.h>

#include <filesystem>

#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/HotUpdateService/PanelHotUpdateView.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "launch/TerminalScreen.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

namespace fs = std::filesystem;

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(TerminalScreen, DrawsEachChangeOnceAndPressesAnAlertsButtonOnceWhenDue) {
    ZKTest::TempDir dir;
    fs::create_directories(dir / "data" / "Resources");
    for (const char* resources : {"samples/ui/Resources", "samples/launch/Resources"})
        fs::copy(fs::path(ZK_SOURCE_DIR) / resources, dir / "data" / "Resources",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ZK::Game::BuiltinI18N::ResetForTests();
    ZK::Game::GameVersionService::Instance()->CleanInstance();
    int answers = 0;
    std::string said;
    {
        Engine::Player player(ZKTest::ManualPlayerConfig(dir));
        auto terminal = Engine::SceneObject::Create("Terminal");
        auto* screen = terminal->AddComponent<Samples::TerminalScreen>();
        screen->clickPath = "Alert/btnLeft";
        screen->clickAfterFrames = 3;
        ZK::Game::PanelHotUpdateView view;
        testing::internal::CaptureStdout();
        view.Open();
        view.SetLoadingTipUp("Checking");
        player.RunFrames(10);  // the screen, and again once its two effects are in the bar's holders
        const size_t still = Count(testing::internal::GetCapturedStdout(), "[screen] frame ");

        testing::internal::CaptureStdout();
        player.RunFrames(10);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a screen that stands still is not drawn again";

        testing::internal::CaptureStdout();
        view.AlertRetry("Network error", [&] { ++answers; });
        player.RunFrames(3);
        EXPECT_EQ(answers, 0) << "pressed before it was due";
        player.RunFrames(10);
        said = testing::internal::GetCapturedStdout();
        EXPECT_GE(still, 1u);
    }
    EXPECT_EQ(answers, 1) << said;
    // Drawn with the alert, the click, and drawn again without it; nothing more while nothing changes.
    EXPECT_EQ(Count(said, "[screen] frame "), 2u) << said;
    const size_t alert = said.find("== [10010] Alert ==\n");
    const size_t click = said.find("[screen] click Alert/btnLeft [Retry]\n");
    ASSERT_NE(alert, std::string::npos) << said;
    ASSERT_NE(click, std::string::npos) << said;
    EXPECT_LT(alert, click);
    EXPECT_NE(said.find("text field content: Network error\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("Alert ==", click), std::string::npos) << said;
    ZK::Game::BuiltinI18N::ResetForTests();
    ZK::Game::GameVersionService::Instance()->CleanInstance();
}
