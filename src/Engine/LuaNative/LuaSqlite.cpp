// The Lua SQLite module ("lsqlite3"): databases and prepared statements over libsqlite3.
//
// Values reach SQL only through bound parameters; the module offers no way to quote or splice text into SQL.
// Databases and statements are userdata that close themselves when collected or when a to-be-closed variable
// goes out of scope. Closing a database finalizes the statements still open on it.
//
// This file is C in spirit: Lua errors unwind by longjmp, so no function here keeps an object with a
// destructor alive across a call into Lua.
#include <lua.hpp>
#include <sqlite3.h>

#include <cstring>

#include "Engine/LuaNative/Exports.h"

namespace {

// Lua scripts get database and statement userdata whose C structs point at each other: a database
// heads a linked list of its statements, and a statement holds its owner both as a pointer and as
// a Lua user value. Preparing SQL links a new statement in, and finalizing it unlinks it,
// whichever object goes first. A null handle marks a closed object, so closing and collecting can
// be repeated in either order. Row loops are closures that step a statement once per call and turn
// its columns into Lua values. The metatables must be registered, as the loader at the end does,
// before an object is created.
const char kDbType[] = "sqlite3 database";
const char kStmtType[] = "sqlite3 statement";

struct Stmt;

// The list does not keep its statements alive for Lua's collector. It stays valid because a
// statement's finalizer unlinks it before Lua frees the memory.
struct Db {
    sqlite3* handle;
    Stmt* statements;  // open statements prepared on this database
};

// Lives in memory owned by Lua. A non-null owner means the statement is in that database's list;
// prev is null at the head and next is null at the tail.
struct Stmt {
    sqlite3_stmt* handle;
    Db* owner;
    Stmt* prev;
    Stmt* next;
};

// Does nothing for a statement that was never linked or has already been removed. Without a
// predecessor the statement is the head, so the database's own pointer has to move on instead.
void Unlink(Stmt* s) {
    if (!s->owner) return;
    if (s->prev) s->prev->next = s->next;
    else s->owner->statements = s->next;
    if (s->next) s->next->prev = s->prev;
    s->owner = nullptr;
    s->prev = s->next = nullptr;
}

// Returns the code from sqlite3_finalize, which repeats the error of the last failed step, or
// SQLITE_OK when the handle was already gone.
int FinalizeStmt(Stmt* s) {
    int rc = SQLITE_OK;
    if (s->handle) {
        rc = sqlite3_finalize(s->handle);
        s->handle = nullptr;
    }
    Unlink(s);
    return rc;
}

// Each finalize removes the list head, so the loop ends when the list is empty. Statements go
// first because sqlite3_close refuses with SQLITE_BUSY while any remain. Their Lua userdata may
// outlive this call, but with null handle and owner they never touch the database again.
int CloseDb(Db* d) {
    while (d->statements) FinalizeStmt(d->statements);
    int rc = SQLITE_OK;
    if (d->handle) {
        rc = sqlite3_close(d->handle);
        d->handle = nullptr;
    }
    return rc;
}

// Raises a Lua error for a wrong type or a closed database, so callers can use the handle without
// testing it.
Db* CheckDb(lua_State* L, int index) {
    auto* d = static_cast<Db*>(luaL_checkudata(L, index, kDbType));
    if (!d->handle) luaL_error(L, "attempt to use a closed database");
    return d;
}

Stmt* CheckStmt(lua_State* L, int index) {
    auto* s = static_cast<Stmt*>(luaL_checkudata(L, index, kStmtType));
    if (!s->handle) luaL_error(L, "attempt to use a finalized statement");
    return s;
}

// A text argument that SQLite will read up to its first zero byte must not hide anything behind one.
const char* CheckCleanString(lua_State* L, int index, size_t* length) {
    const char* text = luaL_checklstring(L, index, length);
    // For example, "a.db", a zero byte and "x" have length 6 but strlen gives 4, so the argument
    // is rejected.
    if (std::strlen(text) != *length) luaL_argerror(L, index, "text contains a zero byte");
    return text;
}

// Returns the database, or nil, the result code and a message. The handle is nulled before the
// metatable is set, so a collection at any later point finds a valid struct.
int Open(lua_State* L, const char* path) {
    auto* d = static_cast<Db*>(lua_newuserdatauv(L, sizeof(Db), 0));
    d->handle = nullptr;
    d->statements = nullptr;
    luaL_setmetatable(L, kDbType);
    int rc = sqlite3_open_v2(path, &d->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        // SQLite usually supplies a handle even when opening fails, and the message lives in it.
        // It is copied into Lua before CloseDb releases that handle; a null handle falls back to
        // the generic text for the code.
        lua_pushstring(L, d->handle ? sqlite3_errmsg(d->handle) : sqlite3_errstr(rc));
        CloseDb(d);
        return 3;
    }
    return 1;
}

int ModuleOpen(lua_State* L) {
    size_t length = 0;
    const char* path = CheckCleanString(L, 1, &length);
    return Open(L, path);
}

int ModuleOpenMemory(lua_State* L) { return Open(L, ":memory:"); }

// Prepares one statement of `sql` into a new statement userdata left on the stack. On an SQLite failure it
// leaves nothing and returns the result code; misuse (no statement, several statements) is a Lua error.
int Prepare(lua_State* L, int dbIndex, int sqlIndex) {
    Db* d = CheckDb(L, dbIndex);
    size_t length = 0;
    const char* sql = luaL_checklstring(L, sqlIndex, &length);
    auto* s = static_cast<Stmt*>(lua_newuserdatauv(L, sizeof(Stmt), 1));
    s->handle = nullptr;
    s->owner = nullptr;
    s->prev = s->next = nullptr;
    luaL_setmetatable(L, kStmtType);
    lua_pushvalue(L, dbIndex);
    lua_setiuservalue(L, -2, 1);  // the statement keeps its database alive

    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(d->handle, sql, static_cast<int>(length), &s->handle, &tail);
    if (rc != SQLITE_OK) {
        lua_pop(L, 1);
        return rc;
    }
    // Empty text or a lone comment compiles successfully to a null handle.
    if (!s->handle) return luaL_error(L, "no SQL statement in the text");
    // Pushes the statement at the head of the list; its prev is already null.
    s->owner = d;
    s->next = d->statements;
    if (d->statements) d->statements->prev = s;
    d->statements = s;

    // The tail points just past the first statement. In "SELECT 1; SELECT 2", 9 of 18 bytes are
    // used and the rest compiles to a second statement, which is an error. With only a trailing
    // space or comment the second compile yields null and the text is accepted.
    size_t used = static_cast<size_t>(tail - sql);
    if (used < length) {
        sqlite3_stmt* extra = nullptr;
        int extraRc = sqlite3_prepare_v2(d->handle, tail, static_cast<int>(length - used), &extra, nullptr);
        sqlite3_finalize(extra);
        if (extraRc != SQLITE_OK || extra) {
            // The statement is already linked, so it is finalized at once rather than staying open
            // until collection.
            FinalizeStmt(s);
            return luaL_error(L, "the SQL text holds more than one statement");
        }
    }
    return SQLITE_OK;
}

// Pushes exactly one value, with SQL NULL as nil. Text and blobs both become Lua strings, copied
// because SQLite's buffers last only until the next step or conversion.
void PushColumn(lua_State* L, sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER: lua_pushinteger(L, static_cast<lua_Integer>(sqlite3_column_int64(stmt, column))); break;
        case SQLITE_FLOAT: lua_pushnumber(L, sqlite3_column_double(stmt, column)); break;
        case SQLITE_TEXT: {
            const unsigned char* text = sqlite3_column_text(stmt, column);
            // The byte count is asked for after the text, so that it measures the UTF-8 form just
            // produced. Passing it on keeps embedded zero bytes.
            int bytes = sqlite3_column_bytes(stmt, column);
            lua_pushlstring(L, text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(bytes));
            break;
        }
        case SQLITE_BLOB: {
            const void* blob = sqlite3_column_blob(stmt, column);
            int bytes = sqlite3_column_bytes(stmt, column);
            // A zero-length blob comes back as a null pointer, which becomes an empty string.
            lua_pushlstring(L, blob ? static_cast<const char*>(blob) : "", static_cast<size_t>(bytes));
            break;
        }
        default: lua_pushnil(L); break;
    }
}

// Travels through Lua as an integer upvalue of the iterator.
enum RowForm { kArray = 0, kNamed = 1, kUnpacked = 2 };

// Iterator of a row loop. Upvalues: the statement, the row form, whether the loop owns the statement.
int RowIterator(lua_State* L) {
    auto* s = static_cast<Stmt*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Finalizing the statement or closing its database inside the loop body ends the loop quietly
    // at the next call.
    if (!s->handle) return 0;
    int form = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    bool owned = lua_toboolean(L, lua_upvalueindex(3)) != 0;
    int rc = sqlite3_step(s->handle);
    if (rc == SQLITE_DONE) {
        if (owned) FinalizeStmt(s);
        return 0;
    }
    if (rc != SQLITE_ROW) {
        // The message is copied first, because finalizing clears the handle used to reach the
        // connection.
        lua_pushstring(L, sqlite3_errmsg(sqlite3_db_handle(s->handle)));
        if (owned) FinalizeStmt(s);
        return lua_error(L);
    }
    int columns = sqlite3_column_count(s->handle);
    if (form == kUnpacked) {
        // Lua guarantees a C function only 20 free stack slots, and a row may be wider.
        luaL_checkstack(L, columns, "too many columns");
        for (int i = 0; i < columns; ++i) PushColumn(L, s->handle, i);
        return columns;
    }
    lua_createtable(L, form == kArray ? columns : 0, form == kNamed ? columns : 0);
    for (int i = 0; i < columns; ++i) {
        PushColumn(L, s->handle, i);
        if (form == kArray) {
            // SQLite counts columns from 0 and Lua arrays from 1. A NULL column leaves a hole, so
            // the length operator is not a reliable column count.
            lua_seti(L, -2, i + 1);
        } else {
            // When two columns share a name, the later one wins.
            const char* name = sqlite3_column_name(s->handle, i);
            if (name) lua_setfield(L, -2, name);
            else lua_pop(L, 1);
        }
    }
    return 1;
}

// Pushes the iterator triple (and, for a loop that owns its statement, the statement as closing value).
int PushRowLoop(lua_State* L, int stmtIndex, int form, bool owned) {
    lua_pushvalue(L, stmtIndex);
    lua_pushinteger(L, form);
    lua_pushboolean(L, owned ? 1 : 0);
    lua_pushcclosure(L, RowIterator, 3);
    lua_pushvalue(L, stmtIndex);
    lua_pushnil(L);
    if (!owned) return 3;
    lua_pushvalue(L, stmtIndex);
    return 4;
}

int DbRowLoop(lua_State* L, int form) {
    int rc = Prepare(L, 1, 2);
    if (rc != SQLITE_OK) return luaL_error(L, "%s", sqlite3_errmsg(CheckDb(L, 1)->handle));
    // The new statement is on top of the stack; gettop turns that into an absolute index that
    // survives the pushes.
    return PushRowLoop(L, lua_gettop(L), form, true);
}

int DbRows(lua_State* L) { return DbRowLoop(L, kArray); }
int DbNamedRows(lua_State* L) { return DbRowLoop(L, kNamed); }
int DbUnpackedRows(lua_State* L) { return DbRowLoop(L, kUnpacked); }

int DbPrepare(lua_State* L) {
    int rc = Prepare(L, 1, 2);
    if (rc == SQLITE_OK) return 1;
    lua_pushnil(L);
    lua_pushinteger(L, rc);
    lua_pushstring(L, sqlite3_errmsg(CheckDb(L, 1)->handle));
    return 3;
}

// Runs all statements in the text and discards any rows. sqlite3_exec takes no length, hence the
// check for zero bytes. Failures come back as a code, with the text available through errmsg.
int DbExec(lua_State* L) {
    Db* d = CheckDb(L, 1);
    size_t length = 0;
    const char* sql = CheckCleanString(L, 2, &length);
    lua_pushinteger(L, sqlite3_exec(d->handle, sql, nullptr, nullptr, nullptr));
    return 1;
}

int DbErrmsg(lua_State* L) {
    lua_pushstring(L, sqlite3_errmsg(CheckDb(L, 1)->handle));
    return 1;
}

int DbLastInsertRowid(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(sqlite3_last_insert_rowid(CheckDb(L, 1)->handle)));
    return 1;
}

int DbClose(lua_State* L) {
    // Checks only the type, so closing a second time returns SQLITE_OK instead of raising an
    // error.
    auto* d = static_cast<Db*>(luaL_checkudata(L, 1, kDbType));
    lua_pushinteger(L, CloseDb(d));
    return 1;
}

int DbCollect(lua_State* L) {
    CloseDb(static_cast<Db*>(luaL_checkudata(L, 1, kDbType)));
    return 0;
}

// Booleans are stored as 1 or 0 and read back as integers. Tables, functions and other types raise
// a Lua error.
int BindValue(lua_State* L, sqlite3_stmt* stmt, int parameter, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNIL: return sqlite3_bind_null(stmt, parameter);
        case LUA_TBOOLEAN: return sqlite3_bind_int(stmt, parameter, lua_toboolean(L, index) ? 1 : 0);
        case LUA_TNUMBER:
            // Keeps Lua's two number kinds apart: 3 binds as an integer, 3.0 as a float.
            if (lua_isinteger(L, index)) {
                return sqlite3_bind_int64(stmt, parameter, static_cast<sqlite3_int64>(lua_tointeger(L, index)));
            }
            return sqlite3_bind_double(stmt, parameter, static_cast<double>(lua_tonumber(L, index)));
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            // SQLITE_TRANSIENT makes SQLite copy the text, since Lua may collect the string before
            // the statement runs.
            return sqlite3_bind_text64(stmt, parameter, text, static_cast<sqlite3_uint64>(length), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
        default:
            return luaL_error(L, "cannot bind a %s value to parameter %d", luaL_typename(L, index), parameter);
    }
}

int StmtBindValues(lua_State* L) {
    Stmt* s = CheckStmt(L, 1);
    int given = lua_gettop(L) - 1;
    int expected = sqlite3_bind_parameter_count(s->handle);
    // A trailing nil counts as a value: with two parameters, bind_values(1, nil) passes and
    // bind_values(1) fails.
    if (given != expected) return luaL_error(L, "bind_values: the statement takes %d values, got %d", expected, given);
    for (int i = 1; i <= given; ++i) {
        // The statement sits at stack index 1, so parameter i is at i + 1. A failure stops here
        // and leaves earlier parameters bound. SQLite refuses to bind while a statement is part
        // way through its rows, so reset it first.
        int rc = BindValue(L, s->handle, i, i + 1);
        if (rc != SQLITE_OK) {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

// Named parameters (":name", "@name", "$name") take table[name]; numbered ones ("?", "?3") take table[index].
int StmtBindNames(lua_State* L) {
    Stmt* s = CheckStmt(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    int count = sqlite3_bind_parameter_count(s->handle);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(s->handle, i);
        // Skipping the prefix turns ":id" into the key "id". A plain "?" has no name and uses its
        // position. A missing key reads as nil and binds NULL.
        if (name && name[0] != '?') lua_getfield(L, 2, name + 1);
        else lua_geti(L, 2, i);
        int rc = BindValue(L, s->handle, i, -1);
        lua_pop(L, 1);
        if (rc != SQLITE_OK) {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

// Returns the raw code, to compare with the module's ROW and DONE. Row loops step before they
// read, so a row reached here is not seen by a loop started afterwards.
int StmtStep(lua_State* L) {
    lua_pushinteger(L, sqlite3_step(CheckStmt(L, 1)->handle));
    return 1;
}

// Makes the statement ready to run again from the start; its bound values are kept.
int StmtReset(lua_State* L) {
    lua_pushinteger(L, sqlite3_reset(CheckStmt(L, 1)->handle));
    return 1;
}

int StmtFinalize(lua_State* L) {
    lua_pushinteger(L, FinalizeStmt(static_cast<Stmt*>(luaL_checkudata(L, 1, kStmtType))));
    return 1;
}

int StmtCollect(lua_State* L) {
    FinalizeStmt(static_cast<Stmt*>(luaL_checkudata(L, 1, kStmtType)));
    return 0;
}

int StmtRows(lua_State* L) {
    // Raises the error for a finalized statement now, since the iterator would merely end the
    // loop.
    CheckStmt(L, 1);
    return PushRowLoop(L, 1, kArray, false);
}
int StmtNamedRows(lua_State* L) {
    CheckStmt(L, 1);
    return PushRowLoop(L, 1, kNamed, false);
}
int StmtUnpackedRows(lua_State* L) {
    CheckStmt(L, 1);
    return PushRowLoop(L, 1, kUnpacked, false);
}

const luaL_Reg kDbMethods[] = {
    {"close", DbClose},
    {"exec", DbExec},
    {"prepare", DbPrepare},
    {"rows", DbRows},
    {"nrows", DbNamedRows},
    {"urows", DbUnpackedRows},
    {"errmsg", DbErrmsg},
    {"last_insert_rowid", DbLastInsertRowid},
    {nullptr, nullptr},
};

const luaL_Reg kStmtMethods[] = {
    {"step", StmtStep},
    {"bind_values", StmtBindValues},
    {"bind_names", StmtBindNames},
    {"rows", StmtRows},
    {"nrows", StmtNamedRows},
    {"urows", StmtUnpackedRows},
    {"reset", StmtReset},
    {"finalize", StmtFinalize},
    {nullptr, nullptr},
};

// Methods sit in a separate __index table, so scripts cannot reach __gc or __close as methods.
// Both may run on one object, which the null handles allow. Lua marks an object for finalization
// only if __gc is present when its metatable is set.
void MakeType(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction collect) {
    luaL_newmetatable(L, name);
    lua_newtable(L);
    luaL_setfuncs(L, methods, 0);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, collect);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, collect);
    lua_setfield(L, -2, "__close");
    lua_pop(L, 1);
}

}  // namespace

extern "C" ZK_NATIVE_EXPORT int luaopen_lsqlite3(lua_State* L) {
    MakeType(L, kDbType, kDbMethods, DbCollect);
    MakeType(L, kStmtType, kStmtMethods, StmtCollect);

    lua_newtable(L);
    lua_pushcfunction(L, ModuleOpen);
    lua_setfield(L, -2, "open");
    lua_pushcfunction(L, ModuleOpenMemory);
    lua_setfield(L, -2, "open_memory");
    const struct {
        const char* name;
        int value;
    } codes[] = {{"OK", SQLITE_OK}, {"ERROR", SQLITE_ERROR}, {"ROW", SQLITE_ROW}, {"DONE", SQLITE_DONE}};
    // These are the codes that exec, step and the bind methods return, so scripts can compare by
    // name.
    for (const auto& code : codes) {
        lua_pushinteger(L, code.value);
        lua_setfield(L, -2, code.name);
    }
    return 1;
}
