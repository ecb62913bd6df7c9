#pragma once
// A fresh Lua state per input for the native-module fuzz targets, with the standard libraries and the module
// under test preloaded; Run() runs a fixed driver script with the input in the global `input`.
#include <lua.hpp>

#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "Engine/LuaNative/Exports.h"

namespace ZKFuzz {

class LuaFuzzState {
public:
    LuaFuzzState(const char* module, lua_CFunction opener) : m_L(luaL_newstate()) {
        if (!m_L) std::abort();
        luaL_openlibs(m_L);
        luaL_requiref(m_L, module, opener, 0);
        lua_pop(m_L, 1);
    }
    ~LuaFuzzState() { lua_close(m_L); }
    LuaFuzzState(const LuaFuzzState&) = delete;
    LuaFuzzState& operator=(const LuaFuzzState&) = delete;

    void SetGlobal(const char* name, std::string_view bytes) {
        lua_pushlstring(m_L, bytes.data(), bytes.size());
        lua_setglobal(m_L, name);
    }
    // The driver must not fail: it catches every error of the module (a Lua error is the module's answer to
    // bad input). A failing driver is a bug of the driver and stops the run.
    void Run(const char* script) {
        if (luaL_dostring(m_L, script) != LUA_OK) {
            std::fprintf(stderr, "fuzz driver failed: %s\n", lua_tostring(m_L, -1));
            std::abort();
        }
    }

private:
    lua_State* m_L;
};

}  // namespace ZKFuzz
