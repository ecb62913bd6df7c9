// The framework log facade: level filtering, lazy formatting, helper installation.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"

using namespace ZK::FW;
using Level = Log::ELogLevel;

namespace {

// A format argument that counts how often it is turned into text.
struct Counted {
    // Points at a counter in the test, so the count survives copies of the argument and can rise
    // inside the const ToString.
    int* calls;
    std::string ToString() const {
        ++*calls;
        return "counted";
    }
};

class LogTest : public ZKTest::FrameworkTest {};

}  // namespace

TEST_F(LogTest, LevelDecidesWhichLinesReachTheHelper) {
    struct Case {
        Level level;
        std::vector<std::string> expected;
    };
    // The level is a lower bound: Info lets three lines through, Warning two and Error one.
    for (const Case& c : {Case{Level::Info, {"i", "w", "e"}}, Case{Level::Warning, {"w", "e"}}, Case{Level::Error, {"e"}}}) {
        // One helper records all the cases, so lines from the previous level must go first.
        logHelper->lines.clear();
        Log::SetLogLevel(c.level);
        EXPECT_EQ(logHelper->LogLevel(), c.level);
        Log::Info("i");
        Log::Warning("w");
        Log::Error("e");
        EXPECT_EQ(FrameworkLog(), c.expected) << static_cast<int>(c.level);
    }
}

TEST_F(LogTest, FormatsOnlyLinesThatPassAndHandsTextUnchanged) {
    int calls = 0;
    Log::SetLogLevel(Level::Error);
    Log::Info("{0}", Counted{&calls});
    Log::Warning("{0}", Counted{&calls});
    // Both lines are below Error and were dropped before their argument was turned into text.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(logHelper->lines.empty());

    Log::Error("x={0} y={1,3}|{2:F2}", Counted{&calls}, 7, 1.5);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(logHelper->lines.size(), 1u);
    EXPECT_EQ(logHelper->lines[0].level, Level::Error);
    // {1,3} right-aligns 7 in three columns, giving two leading spaces, and {2:F2} writes 1.5 with
    // two decimals.
    EXPECT_EQ(logHelper->lines[0].message, "x=counted y=  7|1.50");
    // A one-argument call is not a format: braces stay as they are.
    Log::Error("{0} {{");
    // Had this been formatted, "{{" would have shrunk to one brace and {0} would have had no
    // argument.
    EXPECT_EQ(logHelper->lines.back().message, "{0} {{");
}

TEST_F(LogTest, NewHelperTakesTheCurrentLevelAndNoHelperDropsLines) {
    Log::SetLogLevel(Level::Error);
    auto second = std::make_shared<ZKTest::RecordingLogHelper>();
    // Starts at a level other than the current one, so reading Error afterwards proves that
    // SetLogHelper pushed the level into the new helper.
    second->level = Level::Info;
    Log::SetLogHelper(second);
    EXPECT_EQ(second->LogLevel(), Level::Error);
    Log::Error("to second");
    EXPECT_EQ(second->Messages(), std::vector<std::string>{"to second"});

    Log::SetLogHelper(nullptr);
    // Setting the level must also work with no helper installed. The count below stays at 1, which
    // shows that the replaced helper no longer receives lines.
    Log::SetLogLevel(Level::Info);
    EXPECT_NO_THROW(Log::Error("dropped"));
    EXPECT_EQ(second->Messages().size(), 1u);
}
