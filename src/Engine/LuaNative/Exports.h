#pragma once
// Entry points of the native Lua-module library (libzknative.so), all with C linkage. The library is loaded
// by path and these are looked up by name.

struct lua_State;

#define ZK_NATIVE_EXPORT __attribute__((visibility("default")))

extern "C" {

// Module openers, following the Lua C-function convention: each leaves the module table on the stack and
// returns 1. pb: protocol-buffer codec; lsqlite3: SQLite; cjson: the JSON codec.
ZK_NATIVE_EXPORT int luaopen_pb(lua_State* L);
ZK_NATIVE_EXPORT int luaopen_lsqlite3(lua_State* L);
ZK_NATIVE_EXPORT int luaopen_cjson(lua_State* L);

// Byte transforms: escape percent-encodes, strip decodes. The result is a buffer from malloc (release it with
// free()) of *outlen bytes; NULL with *outlen = 0 means the input needs no change; NULL with *outlen = -1
// means bad arguments or no memory.
ZK_NATIVE_EXPORT unsigned char* escape(const unsigned char* content, int len, int* outlen);
ZK_NATIVE_EXPORT unsigned char* strip(const unsigned char* content, int len, int* outlen);

}

namespace ZKNative {
using LuaOpener = int (*)(lua_State*);
using ByteTransform = unsigned char* (*)(const unsigned char*, int, int*);
}  // namespace ZKNative
