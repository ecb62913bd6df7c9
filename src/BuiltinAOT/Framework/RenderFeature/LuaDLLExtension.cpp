#include "BuiltinAOT/Framework/RenderFeature/LuaDLLExtension.h"

#include <lua.hpp>

#include <atomic>
#include <exception>
#include <string>

#include "FrameworkAOT/Utility/NativeLuaLibrary.h"

namespace ZK::FW {
namespace {

struct EntryPoint {
    const char* name;
    std::atomic<lua_CFunction> address{nullptr};
};

EntryPoint g_Pb{"luaopen_pb"};
EntryPoint g_Sqlite{"luaopen_lsqlite3"};
EntryPoint g_CJson{"luaopen_cjson"};

// Resolves the entry point (once) and runs it. A failure becomes a Lua error; no C++ object is alive when the
// error unwinds through this frame.
int Open(lua_State* L, EntryPoint& entry) {
    lua_CFunction opener = entry.address.load(std::memory_order_acquire);
    if (!opener) {
        bool failed = false;
        {
            std::string message;
            try {
                opener = reinterpret_cast<lua_CFunction>(Norvane::NativeLuaLibrary::Symbol(entry.name));
                entry.address.store(opener, std::memory_order_release);
            } catch (const std::exception& e) {
                message = e.what();
                failed = true;
            }
            if (failed) lua_pushlstring(L, message.data(), message.size());
        }
        if (failed) return lua_error(L);
    }
    return opener(L);
}

}  // namespace

int LuaDLLExtension::LoadProtobuf(lua_State* L) { return Open(L, g_Pb); }
int LuaDLLExtension::LoadSqlite(lua_State* L) { return Open(L, g_Sqlite); }
int LuaDLLExtension::LoadCJson(lua_State* L) { return Open(L, g_CJson); }

}  // namespace ZK::FW
