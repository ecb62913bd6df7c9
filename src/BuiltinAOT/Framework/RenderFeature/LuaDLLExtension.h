#pragma once
// Openers of the three native Lua modules of the Lua runtime's native library, for registering as built-in
// module loaders (Lua C-function convention: each leaves the module on the stack and gives the count). The entry
// points are looked up by name in the library on first use and the address is kept. A library without the entry
// point raises a Lua error with the message "Unable to find an entry point named '<name>' ...".
struct lua_State;

namespace ZK::FW {

class LuaDLLExtension {
public:
    static int LoadProtobuf(lua_State* L);  // luaopen_pb
    static int LoadSqlite(lua_State* L);    // luaopen_lsqlite3
    static int LoadCJson(lua_State* L);     // luaopen_cjson
};

}  // namespace ZK::FW
