// The player replays a JSON script of input frames; a malformed script is refused with the frame and member named.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Engine/Input.h"
#include "Engine/InputScript.h"
#include "Engine/Player.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

namespace {

// Tests frame scripts from two ends. A good script is written to a temporary folder, handed to a
// Player through the --inputScript argument and observed through Engine::Input after each
// RunFrame; bad ones go straight to InputScript::Parse and LoadFile. A script's frame numbers line
// up with the RunFrame calls, the first call being frame 1. Parse takes JSON that has already been
// read, LoadFile takes a path, and both refuse with std::invalid_argument.
TEST(InputScriptTest, ThePlayerReplaysTheFramesOfItsScript) {
    ZKTest::TempDir dir;
    std::ofstream(dir / "input.json") << R"({"frames": [
        {"frame": 2, "touches": [{"fingerId": 4, "position": [10, 20], "phase": "Began"}],
         "mousePosition": [5, 6], "buttons": [0], "keys": ["Escape"]},
        {"frame": 3, "touches": [{"fingerId": 4, "position": [12, 22], "deltaPosition": [2, 2], "phase": 1}],
         "buttons": [], "keys": [], "scroll": [0, 1]},
        {"frame": 4, "touches": []}
    ]})";
    Engine::PlayerConfig config = ZKTest::ManualPlayerConfig(dir);
    // The argument goes into the config before the Player is built from it. The script is complete
    // on disk by then, because the temporary ofstream closes at the end of its statement.
    config.ApplyArguments({"--inputScript=" + (dir / "input.json").string()});
    Engine::Player player(config);

    // The script has no entry for frame 1, so this frame shows no touches.
    player.RunFrame(1.0 / 60);
    EXPECT_EQ(Engine::Input::TouchCount(), 0);
    player.RunFrame(1.0 / 60);
    ASSERT_EQ(Engine::Input::TouchCount(), 1);
    EXPECT_EQ(Engine::Input::GetTouch(0).fingerId, 4);
    EXPECT_EQ(Engine::Input::GetTouch(0).phase, Engine::TouchPhase::Began);
    EXPECT_TRUE(Engine::Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Engine::Input::GetKeyDown(Engine::KeyCode::Escape));
    EXPECT_EQ(Engine::Input::MousePosition().x, 5);
    player.RunFrame(1.0 / 60);
    ASSERT_EQ(Engine::Input::TouchCount(), 1);
    // A phase may be given by name or by number: the 1 in frame 3 reads back as Moved.
    EXPECT_EQ(Engine::Input::GetTouch(0).phase, Engine::TouchPhase::Moved);
    EXPECT_EQ(Engine::Input::GetTouch(0).position.x, 12);
    // Button 0 and Escape were down in frame 2 and are missing from frame 3's empty lists, so both
    // count as released in this frame.
    EXPECT_TRUE(Engine::Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Engine::Input::GetKeyUp(Engine::KeyCode::Escape));
    EXPECT_EQ(Engine::Input::MouseScrollDelta().y, 1);
    player.RunFrame(1.0 / 60);
    EXPECT_EQ(Engine::Input::TouchCount(), 0);
}

TEST(InputScriptTest, AMalformedScriptNamesTheFrameAndTheMember) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {R"({"frames": 3})", "\"frames\" array"},
        {R"({"frames": [{"touches": []}]})", "\"frame\" number"},
        {R"({"frames": [{"frame": 2, "touches": [{"phase": "Flying"}]}]})", "frame 2: touch phase \"Flying\""},
        {R"({"frames": [{"frame": 2, "touches": [{"phase": 9}]}]})", "frame 2: touch phase 9"},
        {R"({"frames": [{"frame": 5, "touches": [{"position": [1]}]}]})", "frame 5: position takes [x, y]"},
        {R"({"frames": [{"frame": 5, "keys": ["Hyper"]}]})", "frame 5: key \"Hyper\""},
        {R"({"frames": [{"frame": 1}, {"frame": 1}]})", "frame 1: the frame is listed twice"},
        {R"({"frames": [{"frame": 0}]})", "frame numbers start at 1"},
        {R"({"frames": [{"frame": 1e30}]})", "frame must be an integer"},
        {R"({"frames": [{"frame": 18446744073709551615}]})", "frame is out of range"},
        {R"({"frames": [{"frame": 3, "touches": [{"position": [1e300, 0]}]}]})", "frame 3: position is out of range"},
        // A misspelt member is refused, never ignored, so a recorded session cannot replay as nothing.
        {R"({"frames": [{"frame": 4, "touchs": [{"position": [1, 2]}]}]})", "frame 4: unknown member \"touchs\""},
        {R"({"frames": [{"frame": 6, "touches": [{"postion": [1, 2]}]}]})",
         "frame 6: unknown touch member \"postion\""},
        {R"({"frame": [{"frame": 1}], "frames": []})", "unknown member \"frame\""},
    };
    for (const Case& c : cases) {
        try {
            Engine::InputScript::Parse(nlohmann::json::parse(c.script));
            ADD_FAILURE() << c.script << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    ZKTest::TempDir dir;
    std::ofstream(dir / "bad.json") << "{not json";
    EXPECT_THROW(Engine::InputScript::LoadFile((dir / "bad.json").string()), std::invalid_argument);
    EXPECT_THROW(Engine::InputScript::LoadFile((dir / "missing.json").string()), std::invalid_argument);
    // A script file is read within its limits, and a name it gets wrong is quoted cut.
    std::ofstream(dir / "deep.json") << R"({"frames": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    try {
        Engine::InputScript::LoadFile((dir / "deep.json").string());
        ADD_FAILURE() << "a script 100,000 levels deep was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("nests deeper than its limit of 16"), std::string::npos) << e.what();
    }
    try {
        Engine::InputScript::Parse(nlohmann::json::parse(R"({"frames": [{"frame": 2, "keys": [")" +
                                                         std::string(100000, 'k') + R"("]}]})"));
        ADD_FAILURE() << "an unknown key was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_LT(std::string(e.what()).size(), 200u);
    }
}

}  // namespace
