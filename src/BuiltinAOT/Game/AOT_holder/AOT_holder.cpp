/*
 * Walks one Lua table and, for each entry whose value is a table, runs a set of typed readers over
 * it and logs the results as one line. Every reader pushes the value it needs, turns it into a C++
 * value with a zero, false or empty default, and pops it again, so the stack height is the same
 * before and after. The readers take the table as a stack index that has to be absolute, because
 * they push before they read. KeepLuaFunc supplies such indices from lua_gettop and restores the
 * entry height at the end.
 */
#include "BuiltinAOT/Game/AOT_holder/AOT_holder.h"

#include <lua.hpp>

#include <string>

#include "Engine/Format.h"
#include "Engine/Log.h"
#include "Engine/Lua.h"

namespace ZK::Game {
namespace {

// The table's entry at the empty key (raw access: no metamethod runs), pushed on the stack.
void PushEmptyKey(lua_State* L, int table) {
    // The key is pushed before the table is read, so a relative index such as -1 would now name
    // the key instead of the table.
    lua_pushliteral(L, "");
    lua_rawget(L, table);
}

std::string ReadText(lua_State* L, int table) {
    PushEmptyKey(L, table);
    std::string text;
    // The exact type test keeps numbers out: lua_tolstring would accept a number and convert it in
    // place on the stack.
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        // Copying by length keeps embedded zero bytes, and it comes before the pop because Lua may
        // free the string once nothing refers to it.
        text.assign(s, n);
    }
    lua_pop(L, 1);
    return text;
}

lua_Integer ReadInteger(lua_State* L, int table) {
    PushEmptyKey(L, table);
    // Accepts only Lua's integer subtype: the float 3.0 and the string "3" both read as 0.
    lua_Integer v = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : 0;
    lua_pop(L, 1);
    return v;
}

double ReadNumber(lua_State* L, int table) {
    PushEmptyKey(L, table);
    double v = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    return v;
}

bool ReadTable(lua_State* L, int table) {
    PushEmptyKey(L, table);
    bool present = lua_istable(L, -1);
    lua_pop(L, 1);
    return present;
}

bool ReadBoolean(lua_State* L, int table) {
    PushEmptyKey(L, table);
    // Follows Lua truth: nil and false give false, while any other value, the number 0 included,
    // gives true.
    bool v = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return v;
}

// A vector is a table with numbers at 1, 2, 3 (or x, y, z); anything else reads as zero.
void ReadVector(lua_State* L, int table, double out[3]) {
    out[0] = out[1] = out[2] = 0;
    PushEmptyKey(L, table);
    if (lua_istable(L, -1)) {
        int v = lua_gettop(L);
        static const char* const names[] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            // Position is tried before name for each component separately, so {5, y = 6} reads as
            // (5, 6, 0).
            lua_rawgeti(L, v, i + 1);
            if (lua_type(L, -1) != LUA_TNUMBER) {
                lua_pop(L, 1);
                lua_pushstring(L, names[i]);
                lua_rawget(L, v);
            }
            if (lua_type(L, -1) == LUA_TNUMBER) out[i] = lua_tonumber(L, -1);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

}  // namespace

void AOT_holder::Start() {
    Engine::LuaState env;
    KeepLuaFunc(env);
}

void AOT_holder::KeepLuaFunc(Engine::LuaState& env) {
    lua_State* L = env.Raw();
    int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, 1);
    if (lua_istable(L, -1)) {
        int root = lua_gettop(L);
        // The nil key makes lua_next start at the first entry; when the entries run out it pops
        // the last key and pushes nothing.
        lua_pushnil(L);
        while (lua_next(L, root) != 0) {
            if (lua_istable(L, -1)) {
                int t = lua_gettop(L);
                std::string text = ReadText(L, t);
                lua_Integer i1 = ReadInteger(L, t);
                float f1 = static_cast<float>(ReadNumber(L, t));
                bool hasTable = ReadTable(L, t);
                bool b = ReadBoolean(L, t);
                lua_Integer i2 = ReadInteger(L, t);
                float f2 = static_cast<float>(ReadNumber(L, t));
                double v[3];
                ReadVector(L, t, v);
                std::string vector = Engine::Format("({0:F2}, {1:F2}, {2:F2})", static_cast<float>(v[0]),
                                                    static_cast<float>(v[1]), static_cast<float>(v[2]));
                // The casts keep the low 32 bits of each integer, so 4294967297 is logged as 1.
                std::string tuple = Engine::Format("({0}, {1}, {2}, {3}, {4}, {5}, {6}, {7})", text,
                                                   static_cast<int32_t>(i1), f1, hasTable ? "table" : "", b,
                                                   static_cast<int32_t>(i2), f2, vector);
                Engine::Debug::Log(Engine::Format("{0}", tuple));
            }
            lua_pop(L, 1);  // the value; the key stays for lua_next
        }
    }
    // Drops the value fetched from the registry, whether or not it was a table.
    lua_settop(L, top);
}

}  // namespace ZK::Game
