// The safe area from the engine and the notch library's rectangles, its rescaling, the waits for the library,
// bad notch texts, and the host activity's top padding.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Game/App/SDK/ScreenUtils.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultLogHelper.h"
#include "Engine/JavaHost.h"
#include "Engine/JavaRuntime.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using ZK::Game::ScreenUtils;
using Engine::Rect;

namespace {

// Every test starts by calling Start itself, since there is no SetUp and Host() dereferences the
// player. ScreenUtils keeps its state in statics, so both Start and TearDown reset it. The log
// capture is declared before the player, so it outlives it and also sees what is logged while a
// player is built or destroyed.
struct ScreenFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture log;
    std::unique_ptr<Engine::Player> player;

    // May be called several times in one test, as the table-driven tests do for each row. With the
    // default empty rectangle the tests see the whole screen as the engine's area.
    void Start(Rect engineSafeArea = {}, Engine::RuntimePlatform platform = Engine::RuntimePlatform::Android) {
        ScreenUtils::ResetState();
        ZK::FW::Log::SetLogHelper(std::make_shared<ZK::Game::DefaultLogHelper>());
        // Ends the old player before the next is built; assigning the new one alone would have
        // both alive for a moment.
        player.reset();
        auto c = ZKTest::ManualPlayerConfig(dir);
        c.platform = platform;
        c.screenWidth = 1080;
        c.screenHeight = 2400;
        c.safeArea = engineSafeArea;
        player = std::make_unique<Engine::Player>(c);
    }
    void TearDown() override {
        ScreenUtils::ResetState();
        ZK::FW::Log::SetLogHelper(nullptr);
    }

    Engine::JavaHostSettings& Host() { return player->Java().Host().Settings(); }
    // Init and the notch set-up, as the SDK component runs them, then frames until the rectangles are in.
    void InitWithNotches(const std::string& json) {
        // The rectangles must be in the host settings before the set-up below asks for them.
        Host().notchRectsJson = json;
        ScreenUtils::Init();
        auto activity = Engine::JavaClass(Engine::kJavaPlayerClass)
                            .GetStatic<Engine::JavaObject>(Engine::kJavaCurrentActivityField);
        ScreenUtils::InitAndroidNotchScreen(activity);
        // A timeout fails the test but returns only from this helper, so the caller's own checks
        // still run.
        ASSERT_TRUE(player->RunUntil([] { return ScreenUtils::InitFlag(); }, 100));
    }
};

}  // namespace

TEST_F(ScreenFixture, NotchRectanglesMakeTheSafeAreaWhenTheEngineReportsTheWholeScreen) {
    struct Case {
        const char* name;
        Rect engine;
        std::string json;
        Rect expected;
    };
    const std::string notch96 = R"([{"left":0,"right":1080,"top":0,"bottom":96}])";
    // A notch's height comes off the screen: bottom 96 gives y 96 and height 2400 - 96 = 2304, and
    // a second one of 2400 - 2360 = 40 at the lower edge leaves 2264. Two overlapping notches of
    // 1500 would leave 2400 - 3000 = -600, which is held at 0. Three notches are not applied at
    // all, and an engine area that already leaves out 80 wins over the library's 96.
    const std::vector<Case> cases = {
        {"one notch", {}, notch96, {0, 96, 1080, 2304}},
        {"reversed corners", {}, R"([{"left":1080,"right":0,"top":96,"bottom":0}])", {0, 96, 1080, 2304}},
        {"two notches", {}, R"([{"left":0,"right":1080,"top":0,"bottom":96},{"left":0,"right":1080,"top":2360,"bottom":2400}])",
         {0, 96, 1080, 2264}},
        {"three notches", {}, R"([{"left":0,"right":1,"top":0,"bottom":1},{"left":0,"right":1,"top":0,"bottom":2},)"
                                R"({"left":0,"right":1,"top":0,"bottom":3}])", {0, 0, 1080, 2400}},
        // Notches taller than the screen leave an empty area at its edge, never a negative size.
        {"a notch taller than the screen", {}, R"([{"left":0,"right":1080,"top":0,"bottom":3000}])",
         {0, 2400, 1080, 0}},
        {"two that overlap", {},
         R"([{"left":0,"right":1080,"top":0,"bottom":1500},{"left":0,"right":1080,"top":0,"bottom":1500}])",
         {0, 1500, 1080, 0}},
        {"no notch", {}, "[]", {0, 0, 1080, 2400}},
        {"engine knows the cut-out", {0, 80, 1080, 2320}, notch96, {0, 80, 1080, 2320}},
    };
    for (const auto& c : cases) {
        // A fresh start for each row drops the rectangles and the safe area of the row before.
        Start(c.engine);
        InitWithNotches(c.json);
        EXPECT_EQ(ScreenUtils::SafeArea, c.expected) << c.name;
        EXPECT_EQ(ScreenUtils::NotchRectJson(), c.json) << c.name;
        EXPECT_TRUE(log.Contains(Engine::LogType::Log, "Notch Rects JSON: " + c.json)) << c.name;
    }
}

TEST_F(ScreenFixture, ARescaledScreenScalesTheNotchAgainstTheSizeAtInit) {
    Start();
    InitWithNotches(R"([{"left":0,"right":1080,"top":0,"bottom":96}])");
    EXPECT_TRUE(log.Contains("Notch Rect - Left: 0, Top: 0, Right: 1080, Bottom: 96"));
    ScreenUtils::SetResolution(540, 1200, true);
    // The height ratio is 1200 / 2400 = 0.5, so the notch of 96 becomes 48 and 1200 - 48 = 1152
    // remains. The size at init stays 1080 by 2400, so the base of the ratio does not move with
    // the resolution.
    EXPECT_EQ(ScreenUtils::SafeArea, (Rect{0, 48, 540, 1152}));
    EXPECT_EQ(ScreenUtils::ScreenWidth(), 540);
    EXPECT_EQ(ScreenUtils::ScreenInitWidth, 1080);
    EXPECT_EQ(ScreenUtils::ScreenOriginalHeight, 2400);
}

TEST_F(ScreenFixture, ALibraryThatNeverGetsReadyIsAskedAfterThreeWaits) {
    Start();
    // With -1 the library does not report ready however often it is read.
    Host().notchReadyAfterReads = -1;
    InitWithNotches(R"([{"left":0,"right":1080,"top":0,"bottom":96}])");
    // One read at the start and one after each of the three waits make four. The waits take at
    // least 0.15 s of player time together; the small tolerance absorbs floating-point rounding.
    // The rectangles are then used although the library never said it was ready.
    EXPECT_EQ(player->Java().CallsTo("InitFlag").size(), 4u);
    EXPECT_GE(Engine::Time::CurrentTime(), 0.15 - 1e-6);
    EXPECT_EQ(ScreenUtils::SafeArea, (Rect{0, 96, 1080, 2304}));
}

TEST_F(ScreenFixture, BadNotchTextsAreLoggedAndKeepWhatWasReadBefore) {
    Start();
    // The first element is stored before the second one fails on its text member, so one rectangle
    // survives and still shapes the safe area.
    InitWithNotches(R"([{"left":0,"right":1080,"top":0,"bottom":96},{"left":"x"}])");
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "ParseNotchRectsJson Failed to parse JSON: "));
    ASSERT_EQ(ScreenUtils::NotchRectList().size(), 1u);
    EXPECT_EQ(ScreenUtils::SafeArea, (Rect{0, 96, 1080, 2304}));
    // Neither a text that is no JSON nor an empty one clears the list that is already there.
    ScreenUtils::ParseNotchRectsJson("not json");
    ScreenUtils::ParseNotchRectsJson("");
    EXPECT_EQ(ScreenUtils::NotchRectList().size(), 1u);
}

// Members are strict 32-bit integers: nothing wraps, truncates or goes through an undefined conversion.
TEST_F(ScreenFixture, NotchNumbersThatNoIntegerHoldsAreRefused) {
    // 100,000 nested arrays: a parser that recursed once per level without a limit could run out
    // of stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // 4294967392 is 2^32 + 96, so wrapping would turn it into a believable 96, as truncating would
    // 96.75. The last text is valid JSON for an empty array, and the short "[]" is accepted
    // elsewhere, so it is its 20,002 characters that get it refused.
    const std::string hostile[] = {
        R"([{"left":0,"right":1080,"top":0,"bottom":4294967392}])",
        R"([{"left":0,"right":1080,"top":0,"bottom":96.75}])",
        R"([{"left":0,"right":1e300,"top":0,"bottom":96}])",
        R"([{"left":0,"right":1080,"top":0,"bottom":"96"}])",
        R"([{"left":0,"right":1080,"top":0}])",
        deep,
        "[" + std::string(20000, ' ') + "]",
    };
    for (const auto& json : hostile) {
        SCOPED_TRACE(json.substr(0, 80));
        Start();
        // The error looked for below must come from this text and not from the previous one.
        log.Clear();
        InitWithNotches(json);
        EXPECT_TRUE(log.Contains(Engine::LogType::Error, "ParseNotchRectsJson Failed to parse JSON: "));
        EXPECT_TRUE(ScreenUtils::NotchRectList().empty());
        EXPECT_EQ(ScreenUtils::SafeArea, (Rect{0, 0, 1080, 2400}));
        // The texts run to 200,000 characters, so no log entry may repeat its input in full.
        for (const auto& entry : log.Entries()) EXPECT_LT(entry.message.size(), 600u);
    }
}

TEST_F(ScreenFixture, OutsideAndroidTheCallsFailQuietlyAndTheEngineAreaStays) {
    Start({}, Engine::RuntimePlatform::WindowsPlayer);
    ScreenUtils::Init();
    // InitWithNotches cannot be used here: it waits for InitFlag, which stays false outside
    // Android.
    ScreenUtils::InitAndroidNotchScreen(Engine::JavaObject());
    player->RunFrames(3);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "NotchScreenHelper init"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Failed to get current screen padding: "));
    EXPECT_EQ(ScreenUtils::ScreenInitTopPadding, 0);
    EXPECT_FALSE(ScreenUtils::InitFlag());
    EXPECT_EQ(ScreenUtils::SafeArea, (Rect{0, 0, 1080, 2400}));
}

TEST_F(ScreenFixture, TopPaddingIsReadSetAndSavedOnTheHostActivity) {
    Start();
    Host().screenTopPadding = 24;
    // The padding of 24 has to be in place before Init, which reads it into ScreenInitTopPadding.
    player->Java().Reset(Host());
    ScreenUtils::Init();
    EXPECT_EQ(ScreenUtils::ScreenInitTopPadding, 24);
    ScreenUtils::SetScreenTopPadding(40);
    EXPECT_EQ(ScreenUtils::GetCurrentScreenTopPadding(), 40);
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "Dynamic screen padding set: 40"));
    ScreenUtils::SaveScreenTopPadding();
    // Setting and saving are separate steps; the saved value is read from the host itself, not
    // from ScreenUtils.
    EXPECT_EQ(player->Java().Host().SavedScreenTopPadding(), 40);
}
