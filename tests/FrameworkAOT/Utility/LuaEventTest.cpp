// The registry of named Lua handlers.
#include <gtest/gtest.h>

#include "Engine/Log.h"
#include "Engine/Lua.h"
#include "FrameworkAOT/Utility/LuaEvent.h"

using Norvane::LuaEvent;

namespace {

// Tests a static registry that maps exact names to Lua functions and calls them with a list of
// mixed values. The fixture loads handlers that append their arguments to a Lua global, which the
// tests read back to see who was called and with what. TearDown clears the registry before the
// fixture's members are destroyed, so its handlers are dropped while their Lua state still exists.
struct LuaEventFixture : ::testing::Test {
    Engine::LuaState lua;
    Engine::LogCapture capture;
    void SetUp() override {
        // In Lua, table.concat takes only strings and numbers, so first gets no others. The second
        // handler counts with select('#') and converts with tostring, which lets nil and booleans
        // through. The error level 0 keeps Lua from putting a position before the message.
        lua.DoString(R"(
            calls = ''
            function first(...) calls = calls .. 'first(' .. table.concat({...}, ',') .. ')' end
            function second(...)
                local parts = {}
                for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
                calls = calls .. 'second(' .. table.concat(parts, ',') .. ')'
                return 'ignored'
            end
            function broken() error('handler failed', 0) end
        )");
    }
    void TearDown() override { LuaEvent::Clear(); }
    std::string Calls() { return std::get<std::string>(lua.GetGlobal("calls")); }
};

TEST_F(LuaEventFixture, RegisterReplaceCallDelete) {
    LuaEvent::AddEvent("OnLogin", lua.GetFunction("first"));
    EXPECT_TRUE(LuaEvent::CallEvent("OnLogin", {std::string("ok"), int64_t{7}}));
    LuaEvent::AddEvent("OnLogin", lua.GetFunction("second"));
    EXPECT_TRUE(LuaEvent::CallEvent("OnLogin", {nullptr, true, 2.5, std::string("x")}));
    EXPECT_TRUE(LuaEvent::CallEvent("OnLogin", {}));
    // The first handler appears once because adding the same name again replaced it. The string
    // returned by the second one does not affect the result of CallEvent.
    EXPECT_EQ(Calls(), "first(ok,7)second(nil,true,2.5,x)second()");
    EXPECT_EQ(capture.Size(), 0u);

    EXPECT_FALSE(LuaEvent::CallEvent("onlogin", {}));  // names are exact
    LuaEvent::DelEvent("never registered");
    LuaEvent::DelEvent("OnLogin");
    EXPECT_FALSE(LuaEvent::CallEvent("OnLogin", {std::string("lost")}));
    EXPECT_EQ(Calls(), "first(ok,7)second(nil,true,2.5,x)second()");
}

TEST_F(LuaEventFixture, AMissingHandlerIsAWarningAndFalse) {
    LuaEvent::AddEvent("A", lua.GetFunction("first"));
    LuaEvent::AddEvent("B", lua.GetFunction("first"));
    LuaEvent::Clear();
    EXPECT_FALSE(LuaEvent::CallEvent("A", {int64_t{1}}));
    auto warnings = capture.Messages(Engine::LogType::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // Skips the time stamp "[HH:mm:ss.ffff]", which is 15 characters long. The arguments appear
    // only as a type name, not by value.
    EXPECT_EQ(warnings[0].substr(15), "LuaEvent.CallEvent not found: A, System.Object[]\n\n");
}

TEST_F(LuaEventFixture, AHandlerErrorReachesTheCaller) {
    LuaEvent::AddEvent("Bad", lua.GetFunction("broken"));
    try {
        LuaEvent::CallEvent("Bad", {});
        FAIL();
    } catch (const Engine::LuaException& e) {
        EXPECT_STREQ(e.what(), "handler failed");
    }
}

}  // namespace
