// luaopen_cjson of this library: the opener of Debian's lua-cjson, which is a dependency of this library.
#include <dlfcn.h>

#include <lua.hpp>

#include "Engine/LuaNative/Exports.h"

namespace {

// Debian's lua-cjson library for Lua 5.4 (package lua-cjson).
const char kCJsonLibrary[] = "liblua5.4-cjson.so.0";

ZKNative::LuaOpener FindCJsonOpener() {
    // Already loaded as a dependency; the handle is kept for the life of the process like the library itself.
    void* library = dlopen(kCJsonLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (!library) library = dlopen(kCJsonLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    auto opener = reinterpret_cast<ZKNative::LuaOpener>(dlsym(library, "luaopen_cjson"));
    return opener == &luaopen_cjson ? nullptr : opener;
}

}  // namespace

extern "C" ZK_NATIVE_EXPORT int luaopen_cjson(lua_State* L) {
    static const ZKNative::LuaOpener opener = FindCJsonOpener();
    if (!opener) return luaL_error(L, "the JSON codec (%s) cannot be loaded", kCJsonLibrary);
    return opener(L);
}
