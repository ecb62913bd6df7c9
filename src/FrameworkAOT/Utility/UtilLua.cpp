// Util: calling a Lua function by its dotted path in a table.
#include <lua.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {
namespace {

// (table, path) -> the function at the dotted path, or nil. Runs protected: lookups may run metamethods.
int FindInPath(lua_State* L) {
    size_t length = 0;
    const char* path = lua_tolstring(L, 2, &length);
    std::string_view rest(path, length);
    lua_pushvalue(L, 1);
    while (true) {
        size_t dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
    }
    if (!lua_isfunction(L, -1)) lua_pushnil(L);
    return 1;
}

void PushValue(lua_State* L, const Engine::LuaValue& v) {
    std::visit(
        [L](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                lua_pushnil(L);
            else if constexpr (std::is_same_v<T, bool>)
                lua_pushboolean(L, x);
            else if constexpr (std::is_same_v<T, int64_t>)
                lua_pushinteger(L, static_cast<lua_Integer>(x));
            else if constexpr (std::is_same_v<T, double>)
                lua_pushnumber(L, x);
            else
                lua_pushlstring(L, x.data(), x.size());
        },
        v);
}

Engine::LuaValue ReadValue(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: return Engine::LuaValue(static_cast<bool>(lua_toboolean(L, index)));
        case LUA_TNUMBER:
            if (lua_isinteger(L, index)) return Engine::LuaValue(static_cast<int64_t>(lua_tointeger(L, index)));
            return Engine::LuaValue(static_cast<double>(lua_tonumber(L, index)));
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return Engine::LuaValue(std::string(s, n));
        }
        default: return Engine::LuaValue(nullptr);
    }
}

std::string ErrorText(lua_State* L) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string text = s ? std::string(s, n) : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    lua_pop(L, 1);
    return text;
}

}  // namespace

std::optional<std::vector<Engine::LuaValue>> Util::CallMethod(lua_State* L, int table, const std::string& func,
                                                               const std::vector<Engine::LuaValue>& args) {
    int base = lua_gettop(L);
    table = lua_absindex(L, table);
    lua_pushcfunction(L, &FindInPath);
    lua_pushvalue(L, table);
    lua_pushlstring(L, func.data(), func.size());
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) throw Engine::LuaException(ErrorText(L));
    if (lua_isnil(L, -1)) {
        lua_settop(L, base);
        return std::nullopt;
    }
    if (args.size() > 100000 || !lua_checkstack(L, static_cast<int>(args.size()) + 1)) {
        lua_settop(L, base);
        throw Engine::LuaException("CallMethod: too many arguments");
    }
    for (const auto& a : args) PushValue(L, a);
    if (lua_pcall(L, static_cast<int>(args.size()), LUA_MULTRET, 0) != LUA_OK) {
        std::string message = ErrorText(L);
        lua_settop(L, base);
        throw Engine::LuaException(message);
    }
    std::vector<Engine::LuaValue> results;
    for (int i = base + 1; i <= lua_gettop(L); ++i) results.push_back(ReadValue(L, i));
    lua_settop(L, base);
    return results;
}

void Util::CallScriptMethod(const std::string&, const std::string&, const std::vector<Engine::LuaValue>&) {
    throw std::runtime_error("TODO:");
}

}  // namespace Norvane
