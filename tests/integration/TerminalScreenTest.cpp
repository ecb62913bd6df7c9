// The sample launch's terminal screen over the launcher's loading screen: a drawing for each change only, and
// an alert's button pressed once, after it has been on the screen for the set number of frames.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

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

// The app's built-in resources (the launcher's UI package and the tips table) in `dir`, and the launcher's
// tables and version service as a new process has them.
void PrepareApp(const fs::path& dir) {
    fs::create_directories(dir / "data" / "Resources");
    for (const char* resources : {"samples/ui/Resources", "samples/launch/Resources"})
        fs::copy(fs::path(ZK_SOURCE_DIR) / resources, dir / "data" / "Resources",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ZK::Game::BuiltinI18N::ResetForTests();
    ZK::Game::GameVersionService::Instance()->CleanInstance();
}

}  // namespace

TEST(TerminalScreen, DrawsEachChangeOnceAndPressesAnAlertsButtonOnceWhenDue) {
    ZKTest::TempDir dir;
    PrepareApp(dir.Path());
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

namespace {

// A pseudo-terminal: what is written to `slave` is read from `master`.
struct Pty {
    int master = -1, slave = -1;
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (master >= 0) ::fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    // Drains the terminal while `write` runs (its buffer is small), and answers what was written.
    std::string Read(const std::function<void()>& write) const {
        std::string out;
        std::atomic<bool> done{false};
        auto drain = [&] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                out.append(buffer, static_cast<size_t>(n));
        };
        std::thread reader([&] {
            while (!done) {
                drain();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        write();
        done = true;
        reader.join();
        drain();
        return out;
    }
};

}  // namespace

TEST(TerminalScreen, OnATerminalEachDrawingReplacesTheOneBeforeInPlace) {
    Pty pty;
    ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    EXPECT_TRUE(Samples::TerminalScreen::DrawsInPlace(pty.slave, pipe[1]));
    EXPECT_FALSE(Samples::TerminalScreen::DrawsInPlace(pty.slave, pty.slave)) << "the log would land in between";
    EXPECT_FALSE(Samples::TerminalScreen::DrawsInPlace(pipe[1], pipe[1]));
    ::close(pipe[0]);
    ::close(pipe[1]);

    // Back over the lines shown, the rest cleared; a drawing taller than the terminal is cut to fit.
    size_t lines = 0;
    EXPECT_EQ(Samples::TerminalScreen::InPlace(0, "[screen] frame 1", "a\nb\n", 24, &lines),
              "\x1b[J[screen] frame 1\na\nb\n");
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(Samples::TerminalScreen::InPlace(3, "[screen] frame 2", "a\nc", 24, &lines),
              "\x1b[3F\x1b[J[screen] frame 2\na\nc\n");
    EXPECT_EQ(Samples::TerminalScreen::InPlace(0, "h", "1\n2\n3\n4\n5\n", 4, &lines), "\x1b[Jh\n1\n(4 more lines)\n");
    EXPECT_EQ(lines, 3u);

    // The component on a terminal: the second drawing goes back over the first, the click shows in the heading.
    ZKTest::TempDir dir;
    PrepareApp(dir.Path());
    std::string shown;
    {
        Engine::Player player(ZKTest::ManualPlayerConfig(dir));
        auto terminal = Engine::SceneObject::Create("Terminal");
        auto* screen = terminal->AddComponent<Samples::TerminalScreen>();
        screen->clickPath = "Alert/btnLeft";
        screen->clickAfterFrames = 1;
        ZK::Game::PanelHotUpdateView view;
        shown = pty.Read([&] {
            std::fflush(stdout);
            const int saved = ::dup(STDOUT_FILENO);
            ::dup2(pty.slave, STDOUT_FILENO);
            view.Open();
            view.SetLoadingTipUp("Checking");
            player.RunFrames(3);
            view.AlertRetry("Network error", [] {});
            player.RunFrames(5);
            std::fflush(stdout);
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        });
    }
    ZK::Game::BuiltinI18N::ResetForTests();
    ZK::Game::GameVersionService::Instance()->CleanInstance();
    const size_t back = shown.find("F\x1b[J[screen] frame ");
    ASSERT_NE(back, std::string::npos) << shown;
    EXPECT_EQ(shown.find("\n[screen] click"), std::string::npos) << "no click line of its own";
    EXPECT_NE(shown.find(", click Alert/btnLeft [Retry] at frame "), std::string::npos) << shown;
}
