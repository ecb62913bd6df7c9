// The input proxy over the engine's input on a 1080 x 1920 screen: touches that begin or wander off the screen,
// the once-per-frame rebuild, the button-down filter, screen and safe-area bounds, and provider replacement.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Engine/Input.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Scripts/InputProxy/ArgumentOutOfRangeException.h"
#include "Scripts/InputProxy/EngineInputProvider.h"
#include "Scripts/InputProxy/SafeInputProxy.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

namespace {

using Engine::InputSimulator;
using Engine::Touch;
using Engine::TouchPhase;
using Engine::Vector2;
using InputProxy::SafeInputProxy;

// Feeds simulated touches and mouse buttons to the engine, runs a frame and compares what
// SafeInputProxy reports. SetUp builds a player with this screen size and registers a fresh
// provider; Frame sets the touches, runs one frame and then reads the proxy; RunTable does so row
// by row, so what the proxy remembers of a finger carries over from one row to the next. The
// provider and the filter switch are static and outlive a test, so the tests that turn the filter
// off turn it on again.
constexpr float W = 1080, H = 1920;

// The default delta of (1, 1) lets a touch passed on unchanged be told from one whose delta the
// proxy has set to zero, as it does at the end of a hidden touch.
Touch MakeTouch(int finger, float x, float y, TouchPhase phase, Vector2 delta = {1, 1}) {
    Touch t;
    t.fingerId = finger;
    t.position = t.rawPosition = Vector2(x, y);
    t.deltaPosition = delta;
    t.phase = phase;
    return t;
}

struct Row {
    Touch engine;                 // the one engine touch of the frame
    std::optional<Touch> report;  // what the proxy reports, if anything
};

class SafeInputProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::PlayerConfig config = ZKTest::ManualPlayerConfig(dir);
        config.screenWidth = static_cast<int>(W);
        config.screenHeight = static_cast<int>(H);
        // Margins of 96 at the bottom and 48 at the top: y runs from 96 up to 1920 - 48 = 1872.
        config.safeArea = {0, 96, W, H - 96 - 48};
        player = std::make_unique<Engine::Player>(config);
        // A new provider for each test replaces the one that the previous test left registered,
        // such as FixedProvider.
        SafeInputProxy::RegisterProvider(std::make_shared<InputProxy::EngineInputProvider>());
    }
    void TearDown() override { player.reset(); }

    // Feeds one frame of engine touches and runs the frame; answers what the proxy reports.
    std::vector<Touch> Frame(std::vector<Touch> touches) {
        // The touches have to be in place before RunFrame so that this frame sees them. The reads
        // of touchCount and GetTouch below then make the proxy build its list for the frame.
        InputSimulator::SetTouches(std::move(touches));
        player->RunFrame(1.0 / 60);
        std::vector<Touch> seen;
        for (int i = 0; i < SafeInputProxy::touchCount(); ++i) seen.push_back(SafeInputProxy::GetTouch(i));
        return seen;
    }

    // Runs one frame per row and checks what the proxy reports.
    void RunTable(const std::vector<Row>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            std::vector<Touch> seen = Frame({rows[i].engine});
            if (!rows[i].report) {
                EXPECT_TRUE(seen.empty()) << "frame " << i;
                continue;
            }
            // A wrong count ends the table here, because seen[0] would not exist in an empty list.
            ASSERT_EQ(seen.size(), 1u) << "frame " << i;
            const Touch& want = *rows[i].report;
            EXPECT_EQ(seen[0].fingerId, want.fingerId) << "frame " << i;
            EXPECT_EQ(seen[0].phase, want.phase) << "frame " << i;
            EXPECT_EQ(seen[0].position, want.position) << "frame " << i;
            EXPECT_EQ(seen[0].deltaPosition, want.deltaPosition) << "frame " << i;
        }
    }

    ZKTest::TempDir dir;
    // Built with the fixture and therefore before SetUp, so it captures messages from the first
    // registration on.
    Engine::LogCapture log;
    std::unique_ptr<Engine::Player> player;
};

TEST_F(SafeInputProxyTest, ATouchThatBeginsOffTheScreenIsHiddenUntilItsEndWhichIsReportedWhereItBegan) {
    // Moving inside to (40, 500) does not bring the touch back. Its end, in the engine at (80,
    // 520), is reported at the starting point (-3, 500) with zero delta.
    RunTable({
                 {MakeTouch(3, -3, 500, TouchPhase::Began), std::nullopt},
                 {MakeTouch(3, 40, 500, TouchPhase::Moved), std::nullopt},
                 {MakeTouch(3, 40, 500, TouchPhase::Stationary), std::nullopt},
                 {MakeTouch(3, 80, 520, TouchPhase::Ended), MakeTouch(3, -3, 500, TouchPhase::Ended, {0, 0})},
                 // The finger is forgotten once it ended: its next touch is an ordinary one.
                 {MakeTouch(3, 200, 200, TouchPhase::Began), MakeTouch(3, 200, 200, TouchPhase::Began)},
    });
}

TEST_F(SafeInputProxyTest, ATouchThatLeavesIsReportedOnceOutsideThenHiddenAndEndsAtTheClampedExitPoint) {
    // The first outside position, (1085, 800), is passed on as it is and fixes the exit point.
    // Clamped to the screen it becomes (1079, 800), since the last column is W - 1; the later y of
    // 900 plays no part.
    RunTable({
                 {MakeTouch(1, 100, 700, TouchPhase::Began), MakeTouch(1, 100, 700, TouchPhase::Began)},
                 {MakeTouch(1, W + 5, 800, TouchPhase::Moved), MakeTouch(1, W + 5, 800, TouchPhase::Moved)},
                 {MakeTouch(1, W + 40, 900, TouchPhase::Moved), std::nullopt},
                 {MakeTouch(1, 500, 900, TouchPhase::Moved), std::nullopt},  // back inside: still hidden
                 {MakeTouch(1, 500, 900, TouchPhase::Canceled), MakeTouch(1, W - 1, 800, TouchPhase::Canceled, {0, 0})},
    });
}

TEST_F(SafeInputProxyTest, WithTheFilterOffEveryTouchIsReportedUnchanged) {
    SafeInputProxy::DisableOutOfScreenClickFilter();
    EXPECT_FALSE(SafeInputProxy::FilterOutOfScreenClicks());
    RunTable({
                 {MakeTouch(2, -3, 500, TouchPhase::Began), MakeTouch(2, -3, 500, TouchPhase::Began)},
                 {MakeTouch(2, W + 5, 500, TouchPhase::Moved), MakeTouch(2, W + 5, 500, TouchPhase::Moved)},
                 {MakeTouch(2, W + 5, 500, TouchPhase::Ended), MakeTouch(2, W + 5, 500, TouchPhase::Ended)},
    });
    // Restores the static switch for the tests that follow. A failed ASSERT inside RunTable
    // returns to this test, so this line still runs.
    SafeInputProxy::EnableOutOfScreenClickFilter();
    EXPECT_TRUE(SafeInputProxy::FilterOutOfScreenClicks());
}

TEST_F(SafeInputProxyTest, TwoFingersAreFilteredApart) {
    // Finger 1 begins at y = -1, just below the screen, so the first frame shows finger 0 alone.
    std::vector<Touch> seen = Frame({MakeTouch(0, 10, 10, TouchPhase::Began), MakeTouch(1, 10, -1, TouchPhase::Began)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].fingerId, 0);
    // Both ends are reported: finger 0 where it is, finger 1 at its start (10, -1) in place of the
    // engine's (30, 30).
    seen = Frame({MakeTouch(0, 12, 10, TouchPhase::Ended), MakeTouch(1, 30, 30, TouchPhase::Ended)});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].position, Vector2(12, 10));
    EXPECT_EQ(seen[1].position, Vector2(10, -1));
}

TEST_F(SafeInputProxyTest, TheListIsRebuiltOnceAFrameAndIndexesOutsideItAreRefused) {
    Frame({MakeTouch(0, 10, 10, TouchPhase::Began)});
    EXPECT_EQ(SafeInputProxy::touchCount(), 1);
    // The engine's touches change within the frame: the proxy keeps what it built for this frame.
    player->GetInput().touches.push_back(MakeTouch(1, 20, 20, TouchPhase::Began));
    // The list for this frame was already built when Frame read the count, so the touch just added
    // stays unseen.
    EXPECT_EQ(SafeInputProxy::touchCount(), 1);
    // With one touch the valid index is 0; the loop tries the neighbours on both sides, and each
    // must throw.
    for (int index : {-1, 1}) {
        try {
            SafeInputProxy::GetTouch(index);
            ADD_FAILURE() << "index " << index << " was accepted";
        } catch (const InputProxy::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), "index");
            EXPECT_NE(std::string(e.what()).find("Touch index out of range"), std::string::npos);
        }
    }
    // The first read of the next frame rebuilds.
    InputSimulator::SetTouches({MakeTouch(0, 10, 10, TouchPhase::Stationary), MakeTouch(1, 20, 20, TouchPhase::Began)});
    // New touches by themselves do not cause a rebuild; the advance to the next frame does.
    player->RunFrame(1.0 / 60);
    EXPECT_EQ(SafeInputProxy::touchCount(), 2);
}

TEST_F(SafeInputProxyTest, AButtonPressWithThePointerOffTheScreenIsNotAPressWhileTheFilterIsOn) {
    InputSimulator::SetMousePosition({W + 10, 100, 0});
    InputSimulator::SetMouseButton(0, true);
    player->RunFrame(1.0 / 60);
    // The pointer is at x = 1090 on a screen 1080 wide. The filter suppresses the press alone; the
    // held state is still reported.
    EXPECT_FALSE(SafeInputProxy::GetMouseButtonDown(0));
    EXPECT_TRUE(SafeInputProxy::GetMouseButton(0));
    SafeInputProxy::DisableOutOfScreenClickFilter();
    // Turning the filter off takes effect within the same frame: unlike the touch list, the answer
    // for a press is not kept from the earlier call.
    EXPECT_TRUE(SafeInputProxy::GetMouseButtonDown(0));
    SafeInputProxy::EnableOutOfScreenClickFilter();
    InputSimulator::SetMouseButton(0, false);
    player->RunFrame(1.0 / 60);
    // The release is reported although the pointer is still outside and the filter is on, so a
    // caller can get a release without having seen the press.
    EXPECT_TRUE(SafeInputProxy::GetMouseButtonUp(0));
    // Inside the screen the press counts.
    InputSimulator::SetMousePosition({100, 100, 0});
    InputSimulator::SetMouseButton(1, true);
    player->RunFrame(1.0 / 60);
    EXPECT_TRUE(SafeInputProxy::GetMouseButtonDown(1));
    EXPECT_EQ(SafeInputProxy::mousePosition(), Engine::Vector3(100, 100, 0));
}

TEST_F(SafeInputProxyTest, ScreenAndSafeAreaBoundsExcludeTheirRightAndTopEdges) {
    EXPECT_EQ(SafeInputProxy::GetScreenBounds(), (Engine::Rect{0, 0, W, H}));
    EXPECT_EQ(SafeInputProxy::GetSafeAreaBounds(), (Engine::Rect{0, 96, W, H - 144}));
    struct Case {
        Vector2 p;
        bool screen, safe;
    } cases[] = {
        {{0, 0}, true, false},        {{W, 10}, false, false},      {{W - 1, H - 1}, true, false},
        {{10, H}, false, false},      {{-0.5f, 10}, false, false},  {{10, 96}, true, true},
        {{10, H - 48}, true, false},  {{10, H - 49}, true, true},
    };
    // Left and bottom edges belong to a rectangle, right and top edges do not. In the safe area y
    // = 96 and 1871 are inside and 1872 is outside; (1079, 1919) is on the screen but above the
    // safe area.
    for (const Case& c : cases) {
        EXPECT_EQ(SafeInputProxy::IsPositionInScreen(c.p), c.screen) << c.p.x << "," << c.p.y;
        EXPECT_EQ(SafeInputProxy::IsPositionInSafeArea(c.p), c.safe) << c.p.x << "," << c.p.y;
    }
}

// Differs from its base in the name and in a fixed count of 7. No touches are simulated in the
// test that uses it, so a 7 shows which provider answered.
class FixedProvider : public InputProxy::EngineInputProvider {
public:
    std::string TypeName() const override { return "FixedProvider"; }
    int touchCount() override { return 7; }
};

TEST_F(SafeInputProxyTest, ANullProviderIsRefusedAndAnotherReplacesTheCurrentOne) {
    // Null is logged as an error and the registered provider stays in place, so the proxy still
    // has one to ask.
    SafeInputProxy::RegisterProvider(nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "[SafeInputProxy] Provider cannot be null"));
    EXPECT_EQ(SafeInputProxy::GetProviderType(), "EngineInputProvider");
    SafeInputProxy::RegisterProvider(std::make_shared<FixedProvider>());
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "[SafeInputProxy] Provider changed from EngineInputProvider to FixedProvider"));
    EXPECT_EQ(SafeInputProxy::GetProviderType(), "FixedProvider");
    EXPECT_EQ(SafeInputProxy::touchCount(), 7);
}

}  // namespace
