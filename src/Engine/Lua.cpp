/*
 * Wraps a Lua state so that C++ code can run chunks, exchange simple globals and call Lua
 * functions, with Lua errors arriving as exceptions. Work that may raise is written as a small C
 * body and run through `Protected`, which takes a pointer to an argument struct on the caller's
 * C++ stack; results come back through that struct or on the Lua stack. The state and its function
 * references share a `Life` object, whose pointer is set once construction succeeds and cleared
 * before closing, so a reference can outlive its state.
 */
#include "Engine/Lua.h"

#include <lua.hpp>

namespace Engine {

namespace LuaDetail {
// Shared by a state and every function reference taken from it; `L` is cleared when the state closes.
struct Life {
    lua_State* L = nullptr;
};
}  // namespace LuaDetail

struct LuaFunction::Ref {
    std::shared_ptr<LuaDetail::Life> life;
    int ref = LUA_NOREF;

    ~Ref() {
        // Skipped once the state is closed, as the registry went with it. A reference still at
        // LUA_NOREF is ignored by `luaL_unref`, so a half-built one can be destroyed too.
        if (life->L) luaL_unref(life->L, LUA_REGISTRYINDEX, ref);
    }
};

namespace {

// Registry key whose value is the owning LuaState as a light userdata.
const char kStateKey = 0;

// Turns any error object into a text before the stack unwinds (as the stand-alone interpreter does).
int MessageHandler(lua_State* L) {
    // Also true for numbers, which Lua converts to text on demand.
    if (lua_isstring(L, 1)) return 1;
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    return 1;
}

// Runs `body(L)` in protected mode with `data` as its first argument, followed by the `nargs` values the
// caller pushed; leaves `nresults` results on the stack. A Lua error (also a memory error) becomes a
// LuaException and the stack is restored. `body` is C code in spirit: it may raise Lua errors, so it keeps no
// object with a destructor alive across a Lua call.
void Protected(lua_State* L, lua_CFunction body, void* data, int nargs, int nresults) {
    if (!lua_checkstack(L, 4)) throw LuaException("Lua stack overflow");
    // The stack height without the caller's arguments, to which a failure returns. With 5 values
    // and `nargs` 1, base is 4; the rotation then puts the handler at 5, the body at 6, the data
    // at 7 and the argument at 8.
    int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, MessageHandler);
    lua_pushcfunction(L, body);
    lua_pushlightuserdata(L, data);
    lua_rotate(L, base + 1, 3);  // handler, body, data, args...
    int status = lua_pcall(L, nargs + 1, nresults, base + 1);
    if (status != LUA_OK) {
        size_t length = 0;
        const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
        // Copied before the stack is cut, because the text belongs to a Lua string that may be
        // collected once it is popped.
        std::string message = text ? std::string(text, length) : std::string("(error object is not a string)");
        lua_settop(L, base);
        throw LuaException(message);
    }
    // Takes the handler out from under the results, which move down to start at base + 1.
    lua_remove(L, base + 1);
}

LuaValue ToValue(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: return LuaValue(lua_toboolean(L, index) != 0);
        case LUA_TNUMBER:
            // Keeps Lua's two number subtypes apart: 3 becomes an int64, 3.0 a double.
            if (lua_isinteger(L, index)) return LuaValue(static_cast<std::int64_t>(lua_tointeger(L, index)));
            return LuaValue(static_cast<double>(lua_tonumber(L, index)));
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            return LuaValue(std::string(text, length));
        }
        default: return LuaValue(nullptr);
    }
}

// Only called inside Protected bodies.
void Push(lua_State* L, const LuaValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) {
        lua_pushboolean(L, *b ? 1 : 0);
    } else if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) {
        lua_pushinteger(L, static_cast<lua_Integer>(*i));
    } else if (const double* d = std::get_if<double>(&value)) {
        lua_pushnumber(L, static_cast<lua_Number>(*d));
    } else if (const std::string* s = std::get_if<std::string>(&value)) {
        lua_pushlstring(L, s->data(), s->size());
    } else {
        lua_pushnil(L);
    }
}

LuaValue PopValue(lua_State* L) {
    LuaValue value = ToValue(L, -1);
    lua_pop(L, 1);
    return value;
}

struct ChunkArgs {
    const char* code;
    size_t size;
    const char* name;  // chunk name, or the file path when `code` is null
};

int RunChunk(lua_State* L) {
    auto* args = static_cast<ChunkArgs*>(lua_touserdata(L, 1));
    // Mode "t" accepts source text only. On failure the loader leaves its message on top, which
    // `lua_error` raises unchanged.
    int status = args->code ? luaL_loadbufferx(L, args->code, args->size, args->name, "t")
                            : luaL_loadfilex(L, args->name, "t");
    if (status != LUA_OK) return lua_error(L);
    lua_call(L, 0, 0);
    return 0;
}

int OpenLibraries(lua_State* L) {
    luaL_openlibs(L);
    lua_pushlightuserdata(L, lua_touserdata(L, 1));
    // The registry is shared by the state and its coroutines, so `From` finds the owner from any
    // of them.
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kStateKey);
    return 0;
}

int GetGlobalBody(lua_State* L) {
    lua_getglobal(L, static_cast<const char*>(lua_touserdata(L, 1)));
    return 1;
}

struct SetGlobalArgs {
    const char* name;
    const LuaValue* value;
};

int SetGlobalBody(lua_State* L) {
    auto* args = static_cast<SetGlobalArgs*>(lua_touserdata(L, 1));
    Push(L, *args->value);
    lua_setglobal(L, args->name);
    return 0;
}

struct RefArgs {
    const char* global;  // null: reference the argument after the data
    int ref;
};

int RefBody(lua_State* L) {
    auto* args = static_cast<RefArgs*>(lua_touserdata(L, 1));
    if (args->global) {
        // Drops everything above the data so that the function ends up on top, where `luaL_ref`
        // takes it from.
        lua_settop(L, 1);
        if (lua_getglobal(L, args->global) != LUA_TFUNCTION) {
            return luaL_error(L, "global '%s' is not a function", args->global);
        }
    } else {
        lua_settop(L, 2);
    }
    args->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

struct CallArgs {
    int ref;
    const LuaValue* values;
    size_t count;
};

int CallBody(lua_State* L) {
    auto* args = static_cast<CallArgs*>(lua_touserdata(L, 1));
    // Room for the function, its arguments and one spare slot.
    luaL_checkstack(L, static_cast<int>(args->count) + 2, "too many arguments");
    lua_rawgeti(L, LUA_REGISTRYINDEX, args->ref);
    for (size_t i = 0; i < args->count; ++i) Push(L, args->values[i]);
    // Asking for exactly one result makes Lua pad with nil or drop the extra ones.
    lua_call(L, static_cast<int>(args->count), 1);
    return 1;
}

}  // namespace

LuaState::LuaState() : m_Life(std::make_shared<LuaDetail::Life>()) {
    m_L = luaL_newstate();
    if (!m_L) throw LuaException("cannot create a Lua state: not enough memory");
    try {
        Protected(m_L, OpenLibraries, this, 0, 0);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the state is closed here by
        // hand.
        lua_close(m_L);
        throw;
    }
    m_Life->L = m_L;
}

LuaState::~LuaState() {
    // Cleared before closing, so a reference released while `lua_close` runs finalizers no longer
    // touches the state.
    m_Life->L = nullptr;
    lua_close(m_L);
}

LuaState* LuaState::From(lua_State* L) {
    if (!L || !lua_checkstack(L, 1)) return nullptr;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kStateKey);
    // A state without the entry yields nil, for which `lua_touserdata` returns null.
    auto* state = static_cast<LuaState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return state;
}

void LuaState::DoString(std::string_view code, const std::string& chunkName) {
    // An empty view may hold a null pointer, which `RunChunk` would take as a request to load a
    // file named after the chunk; hence the "" literal.
    ChunkArgs args{code.empty() ? "" : code.data(), code.size(), chunkName.c_str()};
    Protected(m_L, RunChunk, &args, 0, 0);
}

void LuaState::DoFile(const std::filesystem::path& path) {
    std::string file = path.string();
    ChunkArgs args{nullptr, 0, file.c_str()};
    Protected(m_L, RunChunk, &args, 0, 0);
}

LuaValue LuaState::GetGlobal(const std::string& name) {
    Protected(m_L, GetGlobalBody, const_cast<char*>(name.c_str()), 0, 1);
    return PopValue(m_L);
}

void LuaState::SetGlobal(const std::string& name, const LuaValue& value) {
    SetGlobalArgs args{name.c_str(), &value};
    Protected(m_L, SetGlobalBody, &args, 0, 0);
}

LuaFunction LuaState::GetFunction(const std::string& name) {
    RefArgs args{name.c_str(), LUA_NOREF};
    Protected(m_L, RefBody, &args, 0, 0);
    LuaFunction function;
    function.m_Ref = std::make_shared<LuaFunction::Ref>();
    function.m_Ref->life = m_Life;
    function.m_Ref->ref = args.ref;
    return function;
}

LuaFunction::LuaFunction(lua_State* L, int index) {
    LuaState* state = LuaState::From(L);
    if (!state) throw LuaException("the Lua state does not belong to a LuaState");
    if (lua_type(L, index) != LUA_TFUNCTION) {
        throw LuaException(std::string("expected a function, got ") + luaL_typename(L, index));
    }
    // Allocated before the registry entry is made, so a failed allocation cannot leave an entry
    // that nobody releases.
    auto ref = std::make_shared<Ref>();
    ref->life = state->m_Life;
    if (!lua_checkstack(L, 1)) throw LuaException("Lua stack overflow");
    // `Protected` consumes its arguments, so it gets a copy and the caller's stack stays as it
    // was.
    lua_pushvalue(L, index);
    RefArgs args{nullptr, LUA_NOREF};
    Protected(L, RefBody, &args, 1, 0);
    ref->ref = args.ref;
    m_Ref = std::move(ref);
}

LuaValue LuaFunction::CallWith(const LuaValue* args, std::size_t count) const {
    if (!m_Ref) throw LuaException("call of an empty Lua function reference");
    // The owner's main state, even when the reference was taken from a coroutine.
    lua_State* L = m_Ref->life->L;
    if (!L) throw LuaException("call of a Lua function whose state is closed");
    CallArgs call{m_Ref->ref, args, count};
    Protected(L, CallBody, &call, 0, 1);
    return PopValue(L);
}

}  // namespace Engine
