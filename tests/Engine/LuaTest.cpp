/*
 * These tests exercise the C++ wrapper around a Lua state: running code from strings and files,
 * passing simple values through globals, calling Lua functions from C++, and turning Lua errors
 * into LuaException. The later ones follow the lifetime of function handles, which can be copied,
 * created inside a native callback and kept after the state has closed. Some also check that the
 * Lua stack is empty at the end, since failed calls must not leave values on it.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "Engine/Lua.h"
#include "support/TempDir.h"

using Engine::LuaException;
using Engine::LuaFunction;
using Engine::LuaState;
using Engine::LuaValue;

namespace {

// The message of the LuaException that `run` throws (fails the test when nothing is thrown).
template <typename Run>
std::string LuaErrorOf(Run&& run) {
    // Only LuaException is caught. Another exception type passes through and gtest reports it as a
    // failure of the test.
    try {
        run();
    } catch (const LuaException& e) {
        return e.what();
    }
    // The ASSERT macros need a function returning void, so the failure is recorded here and an
    // empty text returned.
    ADD_FAILURE() << "no LuaException";
    return {};
}

// Widens an int literal to the 64-bit integer that Lua uses.
LuaValue Int(std::int64_t v) { return LuaValue(v); }
// A literal becomes a std::string first, so it cannot reach LuaValue as a bare pointer.
LuaValue Text(const std::string& v) { return LuaValue(v); }

}  // namespace

// The squares of 1 to 10 add up to 385. Lua's / operator gives a float even for two integers, so
// half is 192.5.
TEST(LuaState, RunsCodeWithStandardLibrariesAndGlobals) {
    LuaState lua;
    lua.DoString("t = {} for i = 1, 10 do t[i] = i * i end\n"
                 "sum = 0 for _, v in ipairs(t) do sum = sum + v end\n"
                 "text = string.format('%d-%s', #t, string.upper('ok'))\n"
                 "half = sum / 2 flag = math.type(sum) == 'integer'");
    EXPECT_EQ(lua.GetGlobal("sum"), Int(385));
    EXPECT_EQ(lua.GetGlobal("half"), LuaValue(192.5));
    EXPECT_EQ(lua.GetGlobal("text"), Text("10-OK"));
    EXPECT_EQ(lua.GetGlobal("flag"), LuaValue(true));
    EXPECT_EQ(lua.GetGlobal("absent"), LuaValue(nullptr));
    EXPECT_EQ(lua.GetGlobal("t"), LuaValue(nullptr));  // a table is not a simple value

    // The explicit length of 3 keeps the zero byte, which has to survive the way in and back out.
    const LuaValue values[] = {LuaValue(nullptr), LuaValue(false), Int(-7), LuaValue(0.5), Text(std::string("a\0b", 3))};
    for (const auto& value : values) {
        lua.SetGlobal("g", value);
        EXPECT_EQ(lua.GetGlobal("g"), value);
    }
    lua.SetGlobal("n", Int(41));
    lua.DoString("n = n + 1");
    EXPECT_EQ(lua.GetGlobal("n"), Int(42));
    EXPECT_EQ(LuaState::From(lua.Raw()), &lua);
}

// Lua accepts any value as an error object, so the message needs a rule for those that are not
// strings: __tostring if there is one, the digits of a number, and otherwise a text naming the
// type.
TEST(LuaState, ErrorsBecomeExceptionsWithTheMessage) {
    LuaState lua;
    EXPECT_EQ(LuaErrorOf([&] { lua.DoString("local x = 1\nerror('boom ' .. x)", "=init"); }), "init:2: boom 1");
    EXPECT_NE(LuaErrorOf([&] { lua.DoString("x = = 1", "=bad"); }).find("bad:1:"), std::string::npos);
    // Error objects that are not texts.
    EXPECT_EQ(LuaErrorOf([&] {
                  lua.DoString("error(setmetatable({}, {__tostring = function() return 'custom' end}))");
              }),
              "custom");
    EXPECT_EQ(LuaErrorOf([&] { lua.DoString("error({})"); }), "(error object is a table value)");
    EXPECT_EQ(LuaErrorOf([&] { lua.DoString("error(42)"); }), "42");
    // Precompiled chunks are refused.
    EXPECT_NE(LuaErrorOf([&] { lua.DoString(std::string("\x1bLua\x54\x00", 6)); }).find("binary"), std::string::npos);
    // Metamethods on the globals table that raise are caught in the global setter and getter too.
    lua.DoString("setmetatable(_G, {__newindex = function(_, k) error('no global ' .. k, 0) end,"
                 "                  __index = function(_, k) error('unknown ' .. k, 0) end})");
    // "fresh" does not exist yet, so the assignment reaches __newindex. Level 0 in error() leaves
    // out the position, which is why the message has no prefix.
    EXPECT_EQ(LuaErrorOf([&] { lua.SetGlobal("fresh", LuaValue(true)); }), "no global fresh");
    EXPECT_EQ(LuaErrorOf([&] { lua.GetGlobal("missing"); }), "unknown missing");
    EXPECT_EQ(LuaErrorOf([&] { lua.GetFunction("missing"); }), "unknown missing");
    // Nothing is left behind on the stack, and the state goes on working.
    EXPECT_EQ(lua_gettop(lua.Raw()), 0);
    // The raising metatable is still installed, and rawset goes around its __newindex. Once the
    // key exists, reading it no longer calls __index.
    lua.DoString("rawset(_G, 'ok', 1)");
    EXPECT_EQ(lua.GetGlobal("ok"), Int(1));
}

TEST(LuaState, DoFileRunsAFile) {
    ZKTest::TempDir dir("zk-lua");
    // Lua skips a first line that begins with #. The last line reads the chunk's varargs, which
    // must work even with no arguments.
    auto script = dir.Write("scripts/main.lua", "#!/usr/bin/env lua\nloaded = 'yes'\nlocal n = ... \n");
    auto broken = dir.Write("scripts/broken.lua", "\n\nerror('bad file')\n");
    LuaState lua;
    lua.DoFile(script);
    EXPECT_EQ(lua.GetGlobal("loaded"), Text("yes"));
    EXPECT_EQ(LuaErrorOf([&] { lua.DoFile(broken); }), broken.string() + ":3: bad file");
    EXPECT_NE(LuaErrorOf([&] { lua.DoFile(dir / "none.lua"); }).find("cannot open"), std::string::npos);
}

TEST(LuaFunction, CallsWithArgumentsAndGivesTheFirstResult) {
    LuaState lua;
    // select('#', ...) also counts nil arguments, which # on a table would not do reliably.
    // math.type gives nil for values that are not numbers, and type() takes over.
    lua.DoString(R"(
        function describe(...)
            local parts = {}
            for i = 1, select('#', ...) do
                local v = select(i, ...)
                parts[#parts + 1] = (math.type(v) or type(v)) .. '=' .. tostring(v)
            end
            return table.concat(parts, ','), 'second'
        end
        function nothing() end
        function tbl() return {} end
        function add(a, b) return a + b end
        function fail(msg) error(msg, 0) end
    )");
    LuaFunction describe = lua.GetFunction("describe");
    // A char is passed as an integer, so 'A' arrives as 65. The function's second result is
    // dropped.
    EXPECT_EQ(describe.Call(nullptr, true, 42, 2.5, "lit", std::string("str"), Int(-1), 'A'),
              Text("nil=nil,boolean=true,integer=42,float=2.5,string=lit,string=str,integer=-1,integer=65"));
    EXPECT_EQ(describe.Call(), Text(""));
    EXPECT_EQ(lua.GetFunction("nothing").Call(1), LuaValue(nullptr));
    EXPECT_EQ(lua.GetFunction("tbl").Call(), LuaValue(nullptr));
    EXPECT_EQ(lua.GetFunction("add").Call(2, 3), Int(5));
    EXPECT_EQ(lua.GetFunction("add").Call(2, 0.5), LuaValue(2.5));

    LuaFunction fail = lua.GetFunction("fail");
    EXPECT_EQ(LuaErrorOf([&] { fail.Call("handler failed"); }), "handler failed");
    // The raw string opens with a line break, which makes add the twelfth line. "(string)" is the
    // chunk name when DoString gets none.
    EXPECT_EQ(LuaErrorOf([&] { lua.GetFunction("add").Call("x", 1); }),
              "(string):12: attempt to add a 'string' with a 'number'");
    EXPECT_EQ(LuaErrorOf([&] { lua.GetFunction("text_is_not_a_function"); }),
              "global 'text_is_not_a_function' is not a function");
    // A default-constructed handle refers to no function, and calling it must throw.
    EXPECT_THROW(LuaFunction().Call(), LuaException);
    EXPECT_EQ(lua_gettop(lua.Raw()), 0);
}

TEST(LuaFunction, CopiesShareOneReferenceReleasedWithTheLast) {
    LuaState lua;
    // A weak table tells whether anything still holds the function.
    lua.DoString("probe = setmetatable({}, {__mode = 'v'})\n"
                 "do local f = function() return 'alive' end probe.f = f handler = f end\n"
                 "function alive() collectgarbage() collectgarbage() return probe.f ~= nil end");
    LuaFunction alive = lua.GetFunction("alive");
    {
        LuaFunction first = lua.GetFunction("handler");
        // From here on, only C++ handles keep the function alive.
        lua.DoString("handler = nil");
        LuaFunction copy = first;
        {
            LuaFunction third;
            third = copy;
            // Dropping the handle that took the reference must not release it while `copy` and
            // `third` remain.
            first = LuaFunction();
            EXPECT_EQ(alive.Call(), LuaValue(true));
            EXPECT_EQ(third.Call(), Text("alive"));
        }
        EXPECT_EQ(copy.Call(), Text("alive"));
        EXPECT_EQ(alive.Call(), LuaValue(true));
    }
    // The last handle went with the block, so the full collections in alive() now clear the weak
    // entry.
    EXPECT_EQ(alive.Call(), LuaValue(false));
}

TEST(LuaFunction, TakenFromANativeCallbackAndOutlivingTheState) {
    std::vector<LuaFunction> registered;
    // Declared outside the block so that it outlives the state.
    LuaFunction survivor;
    {
        LuaState lua;
        lua_State* L = lua.Raw();
        // The callback has to be a captureless lambda to convert to lua_CFunction, so the vector's
        // address travels as an upvalue.
        lua_pushlightuserdata(L, &registered);
        lua_pushcclosure(
            L,
            [](lua_State* L) -> int {
                // Raises a Lua error for other types before a handle is created or stored.
                luaL_checktype(L, 1, LUA_TFUNCTION);
                auto* list = static_cast<std::vector<LuaFunction>*>(lua_touserdata(L, lua_upvalueindex(1)));
                // In the second registration this L is the coroutine's own thread. The handle must
                // still work after that coroutine has finished, as the call to registered[1]
                // shows.
                list->push_back(LuaFunction(L, 1));
                return 0;
            },
            1);
        lua_setglobal(L, "register");
        lua.DoString("register(function(a) return 'got ' .. a end)\n"
                     "coroutine.wrap(function() register(function() return 'from coroutine' end) end)()");
        // Fatal on purpose, because the next lines index both entries.
        ASSERT_EQ(registered.size(), 2u);
        EXPECT_EQ(registered[0].Call("x"), Text("got x"));
        EXPECT_EQ(registered[1].Call(), Text("from coroutine"));
        EXPECT_NE(LuaErrorOf([&] { lua.DoString("register(1)"); }).find("function expected"), std::string::npos);
        survivor = registered[0];
    }
    // The closed state is detected and reported as an exception, so the call does not touch freed
    // memory.
    EXPECT_EQ(LuaErrorOf([&] { survivor.Call("x"); }), "call of a Lua function whose state is closed");
    registered.clear();  // releasing after the state closed is harmless
}
