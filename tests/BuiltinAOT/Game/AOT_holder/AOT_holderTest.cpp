// The Lua-table holder: starting in a scene and walking a table of tables.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "BuiltinAOT/Game/AOT_holder/AOT_holder.h"
#include "Engine/Log.h"
#include "Engine/Lua.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

// Runs the holder component for two frames in a scene and expects no log output, then has
// KeepLuaFunc walk a Lua table and compares the logged lines. The table reaches it through slot 1
// of the Lua registry, which the test borrows and gives back.
TEST(AOT_holder, StartsQuietlyAndWalksTablesOfTables) {
    Norvane::RegisterUtilityTypes();
    ZKTest::TempDir dir;
    Engine::LogCapture capture;
    {
        auto c = ZKTest::ManualPlayerConfig(dir);
        Engine::Player player(c);
        auto holder = Engine::SceneObject::Create("holder");
        ASSERT_NE(holder->AddComponent(Engine::TypeRegistry::Find("ZK.Game.AOT_holder")), nullptr);
        player.RunFrames(2);
    }
    EXPECT_EQ(capture.Size(), 0u);

    Engine::LuaState env;
    lua_State* L = env.Raw();
    env.DoString(R"(walked = { a = { [''] = 'text' }, b = 5, c = { [''] = { 1.5, 2, 3 } } })");
    // Slot 1 is already in use by the Lua state, so its value is parked under a new reference
    // before being overwritten.
    lua_rawgeti(L, LUA_REGISTRYINDEX, 1);
    int saved = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "walked");
    lua_rawseti(L, LUA_REGISTRYINDEX, 1);
    ZK::Game::AOT_holder::KeepLuaFunc(env);
    lua_rawgeti(L, LUA_REGISTRYINDEX, saved);
    lua_rawseti(L, LUA_REGISTRYINDEX, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, saved);
    // An empty stack shows that the walk and the slot swaps popped all they pushed.
    EXPECT_EQ(lua_gettop(L), 0);

    auto lines = capture.Messages(Engine::LogType::Log);
    // Lua does not define the order in which string keys are traversed, so the lines are sorted
    // before comparing.
    std::sort(lines.begin(), lines.end());
    // Entry b is a number and gives no line. The text under '' fills the first field for a; the
    // list under '' in c fills the vector and the table field.
    EXPECT_EQ(lines, (std::vector<std::string>{"(, 0, 0, table, True, 0, 0, (1.50, 2.00, 3.00))",
                                               "(text, 0, 0, , True, 0, 0, (0.00, 0.00, 0.00))"}));
}
