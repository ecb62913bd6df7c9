/*
 * These tests cover a shared library's Lua modules and its two exported byte transforms. The
 * fixture loads the library, looks up the openers by symbol and places them in package.preload,
 * where a script's require finds them. Most tests prepend the Lua helpers to a script and pass it
 * to Run, which turns an uncaught Lua error into a test failure. The protobuf tests first build
 * descriptor sets byte by byte and hand them to the script as global strings. The library has to
 * stay loaded until the Lua state is closed, because the state holds pointers to its functions.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "Engine/Lua.h"
#include "Engine/LuaNative/Exports.h"
#include "support/TempDir.h"

#ifndef ZK_NATIVE_LUA_LIB
#error "ZK_NATIVE_LUA_LIB (the path of libzknative.so) must be defined for this test"
#endif

namespace {

// libzknative.so loaded by path, as the game's host loads it.
class NativeLibrary {
public:
    // RTLD_NOW resolves undefined symbols during the load, so an incomplete library gives a null
    // handle here instead of failing at a later call. RTLD_LOCAL keeps its symbols out of the
    // global scope, which is why they are fetched through this handle.
    NativeLibrary() : m_Handle(dlopen(ZK_NATIVE_LUA_LIB, RTLD_NOW | RTLD_LOCAL)) {}
    ~NativeLibrary() {
        // The destructor also runs after a failed load, when there is no handle to pass to
        // dlclose.
        if (m_Handle) dlclose(m_Handle);
    }
    // A copy would call dlclose for a reference it never took, and could unload the library under
    // the other object.
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    void* Handle() const { return m_Handle; }
    // Null stands both for a library that did not load and for a missing symbol, so callers need
    // only one check.
    void* Symbol(const char* name) const { return m_Handle ? dlsym(m_Handle, name) : nullptr; }

private:
    void* m_Handle;
};

// gtest constructs a new fixture for each test, so scripts share no globals, loaded modules or
// descriptor types between tests.
class LuaNativeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no script runs without its
        // modules.
        ASSERT_NE(library.Handle(), nullptr) << dlerror();
        // Module openers registered as built-in loaders under the names the scripts require.
        lua_State* L = lua.Raw();
        // The stack holds package and then preload while the loop below runs.
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "preload");
        for (const char* name : {"pb", "lsqlite3", "cjson"}) {
            // The symbol follows Lua's naming rule for C modules: "pb" becomes "luaopen_pb".
            std::string symbol = std::string("luaopen_") + name;
            auto opener = reinterpret_cast<ZKNative::LuaOpener>(library.Symbol(symbol.c_str()));
            ASSERT_NE(opener, nullptr) << symbol;
            lua_pushcfunction(L, opener);
            // The function is on top, so preload is at -2. lua_setfield pops the function, which
            // leaves preload on top again for the next name.
            lua_setfield(L, -2, name);
        }
        // Takes off preload and package, so the tests start with the stack as SetUp found it.
        lua_pop(L, 2);
    }

    // Runs a test script; a failed check inside it is reported with its message.
    void Run(const std::string& script) {
        // ADD_FAILURE does not end the test, so code after Run still executes. The "=" in the
        // chunk name makes Lua use "script" as it stands in messages, and the line numbers there
        // include the prepended helper lines.
        try {
            lua.DoString(script, "=script");
        } catch (const Engine::LuaException& e) {
            ADD_FAILURE() << e.what();
        }
    }

    // Members are destroyed in reverse order of declaration. Closing the state runs the finalizers
    // of objects the script left behind, such as the in-memory database of the SQLite test, and
    // their code lives in the library. Swapping these two members would unload that code first.
    NativeLibrary library;  // closed after the Lua state
    Engine::LuaState lua;
};

// ---- A descriptor set written by hand, field by field -------------------------------------------------------

class Writer {
public:
    // The key is the field number shifted left by three, with wire type 0 in the low bits. Field 1
    // with value 150 gives 08 96 01.
    Writer& Varint(std::uint32_t field, std::uint64_t value) {
        Raw(static_cast<std::uint64_t>(field) << 3);
        Raw(value);
        return *this;
    }
    // Wire type 2 is a length followed by that many bytes, and it serves strings and nested
    // messages alike. Field 1 with "Item" gives 0a 04 49 74 65 6d. An encoded message may hold
    // zero bytes, so it has to arrive as a std::string and not as a C string.
    Writer& Bytes(std::uint32_t field, std::string_view bytes) {
        Raw((static_cast<std::uint64_t>(field) << 3) | 2);
        Raw(bytes.size());
        m_Out.append(bytes);
        return *this;
    }
    // The reference points into the writer. With a temporary Writer() the result must be copied or
    // used up before the full expression ends.
    const std::string& Out() const { return m_Out; }

private:
    // Writes a base-128 varint, lowest seven bits first. For 150 the loop writes 96 and shifts to
    // 1, then the last push writes 01. Zero skips the loop and still yields one byte, 00.
    void Raw(std::uint64_t v) {
        while (v >= 0x80) {
            // The cast keeps the low eight bits, and the high bit among them tells the reader that
            // more bytes follow.
            m_Out.push_back(static_cast<char>(v | 0x80));
            v >>= 7;
        }
        m_Out.push_back(static_cast<char>(v));
    }
    std::string m_Out;
};

// These are the label numbers of descriptor.proto, where 2 means required.
enum : int { kOptional = 1, kRepeated = 3 };

// Encodes one FieldDescriptorProto: name in field 1, number in 3, label in 4, type in 5 and type
// name in 6. FieldProto("id", 1, 5) gives 0a 02 69 64, 18 01, 20 01, 28 05 and 52 02 69 64.
std::string FieldProto(const char* name, int number, int type, int label = kOptional, const char* typeName = nullptr) {
    Writer w;
    w.Bytes(1, name).Varint(3, static_cast<std::uint64_t>(number)).Varint(4, static_cast<std::uint64_t>(label));
    w.Varint(5, static_cast<std::uint64_t>(type));
    // Only message and enum fields refer to another type. The leading dot used by the callers
    // marks a fully qualified name.
    if (typeName) w.Bytes(6, typeName);
    w.Bytes(10, name);  // json_name: ignored by the loader
    return w.Out();
}

// package game;
// message Item { int32 id = 1; string name = 2; repeated sint32 deltas = 3; double weight = 4; }
// message Player {
//   message Stats { repeated float values = 1; uint32 games = 2; }
//   int64 uid = 1; string name = 2; bool vip = 3; uint32 level = 4; repeated Item items = 5; Item main = 6;
//   repeated int32 scores = 7; float ratio = 8; bytes blob = 9; Kind kind = 10; fixed32 f32 = 11;
//   sfixed64 sf64 = 12; uint64 big = 13; fixed64 f64 = 14; sfixed32 sf32 = 15; sint64 s64 = 16;
//   Stats stats = 17; repeated string tags = 18;
// }
// enum Kind { NONE = 0; HERO = 1; }
std::string GameDescriptorSet() {
    // In a DescriptorProto, field 1 is the name, 2 a field and 3 a nested type. The last number
    // given to FieldProto here is the descriptor type: 5 is int32, 9 string, 17 sint32 and 1
    // double.
    std::string item = Writer()
                           .Bytes(1, "Item")
                           .Bytes(2, FieldProto("id", 1, 5))
                           .Bytes(2, FieldProto("name", 2, 9))
                           .Bytes(2, FieldProto("deltas", 3, 17, kRepeated))
                           .Bytes(2, FieldProto("weight", 4, 1))
                           .Out();
    // Built before Player because its finished bytes are embedded there as field 3, which makes
    // its full name .game.Player.Stats.
    std::string stats = Writer()
                            .Bytes(1, "Stats")
                            .Bytes(2, FieldProto("values", 1, 2, kRepeated))
                            .Bytes(2, FieldProto("games", 2, 13))
                            .Out();
    // Fields out of number order, and the nested type after them, as a file may have them.
    std::string player = Writer()
                             .Bytes(2, FieldProto("stats", 17, 11, kOptional, ".game.Player.Stats"))
                             .Bytes(1, "Player")
                             .Bytes(2, FieldProto("uid", 1, 3))
                             .Bytes(2, FieldProto("name", 2, 9))
                             .Bytes(2, FieldProto("vip", 3, 8))
                             .Bytes(2, FieldProto("level", 4, 13))
                             .Bytes(2, FieldProto("items", 5, 11, kRepeated, ".game.Item"))
                             .Bytes(2, FieldProto("main", 6, 11, kOptional, ".game.Item"))
                             .Bytes(2, FieldProto("scores", 7, 5, kRepeated))
                             .Bytes(2, FieldProto("ratio", 8, 2))
                             .Bytes(2, FieldProto("blob", 9, 12))
                             .Bytes(2, FieldProto("kind", 10, 14, kOptional, ".game.Kind"))
                             .Bytes(2, FieldProto("f32", 11, 7))
                             .Bytes(2, FieldProto("sf64", 12, 16))
                             .Bytes(2, FieldProto("big", 13, 4))
                             .Bytes(2, FieldProto("f64", 14, 6))
                             .Bytes(2, FieldProto("sf32", 15, 15))
                             .Bytes(2, FieldProto("s64", 16, 18))
                             .Bytes(2, FieldProto("tags", 18, 9, kRepeated))
                             .Bytes(3, stats)
                             .Out();
    // An EnumDescriptorProto has its name in field 1 and its values in field 2, and a value is
    // itself a message with name and number.
    std::string kind = Writer()
                           .Bytes(1, "Kind")
                           .Bytes(2, Writer().Bytes(1, "NONE").Varint(2, 0).Out())
                           .Bytes(2, Writer().Bytes(1, "HERO").Varint(2, 1).Out())
                           .Out();
    // In a FileDescriptorProto, field 2 is the package, 4 a message, 5 an enum and 12 the syntax.
    // The package "game" is what turns Item into .game.Item, the name the fields above refer to.
    std::string file = Writer()
                           .Bytes(1, "game.proto")
                           .Bytes(2, "game")
                           .Bytes(4, item)
                           .Bytes(4, player)
                           .Bytes(5, kind)
                           .Bytes(12, "proto3")
                           .Out();
    // A FileDescriptorSet is a list of files in field 1, here with a single entry.
    return Writer().Bytes(1, file).Out();
}

// Lua helpers shared by the scripts.
const char* const kLuaHelpers = R"lua(
    function check(condition, message)
        if not condition then error(message or 'check failed', 2) end
    end
    -- Deep equality; integers and floats differ unless `loose`.
    function same(a, b, loose)
        if type(a) ~= type(b) then return false end
        if type(a) ~= 'table' then return a == b and (loose or math.type(a) == math.type(b)) end
        for k, v in pairs(a) do if not same(v, b[k], loose) then return false end end
        for k in pairs(b) do if a[k] == nil then return false end end
        return true
    end
    function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end
    function fails(f, ...)
        local ok, err = pcall(f, ...)
        check(not ok, 'expected an error')
        return tostring(err)
    end
)lua";

}  // namespace

// Lua does not fix the order of table keys, so the encoded object is checked by decoding it again
// and not by its text. The comparison is loose because a number may come back as a float where an
// integer went in. A JSON null in an array is expected as cjson.null, since nil would leave a hole
// in the table.
TEST_F(LuaNativeTest, JsonCodec) {
    Run(std::string(kLuaHelpers) + R"lua(
        local cjson = require 'cjson'
        local text = cjson.encode({name = 'zk', list = {1, 2, 3}, nested = {ok = true}})
        check(same(cjson.decode(text), {name = 'zk', list = {1, 2, 3}, nested = {ok = true}}, true), text)
        local t = cjson.decode([[{"a":[1,2.5,"x",null,{"b":false}],"u":"\u00e9\u65e5"}]])
        check(t.a[1] == 1 and t.a[2] == 2.5 and t.a[3] == 'x' and t.a[4] == cjson.null and t.a[5].b == false)
        check(t.u == 'é日')
        check(cjson.encode('a"b\n') == '"a\\"b\\n"')
        fails(cjson.decode, '{"unterminated": ')
    )lua");
}

// The three rows have scores 1.5, 2 and 3, so the bound filter >= 2 must give two rows and >= 0
// all three. SQLite accepts new bindings only on a reset statement, hence the reset between the
// two queries. The global `escaped` keeps the second database reachable after its block, which
// shows that leaving the scope closed it and not the collector.
TEST_F(LuaNativeTest, SqliteWithPreparedStatements) {
    ZKTest::TempDir dir("zk-lsqlite");
    // `dir` is a local of the test body and is destroyed before the fixture's Lua state, so the
    // script itself closes the databases it opens on this path.
    lua.SetGlobal("dbpath", Engine::LuaValue((dir / "game.db").string()));
    Run(std::string(kLuaHelpers) + R"lua(
        local sqlite3 = require 'lsqlite3'
        check(sqlite3.OK == 0 and sqlite3.ERROR == 1 and sqlite3.ROW == 100 and sqlite3.DONE == 101)
        local db = assert(sqlite3.open(dbpath))
        check(db:exec('CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB)') == sqlite3.OK)

        -- Bound values, including text that would break quoted SQL, and a zero byte.
        local insert = assert(db:prepare('INSERT INTO t (name, score, data) VALUES (?, ?, ?)'))
        local rows = {{"alice", 1.5, "x\0y"}, {"bob'); DROP TABLE t; --", 2, nil}}
        for _, row in ipairs(rows) do
            check(insert:bind_values(row[1], row[2], row[3]) == sqlite3.OK)
            check(insert:step() == sqlite3.DONE)
            check(insert:reset() == sqlite3.OK)
        end
        check(db:last_insert_rowid() == 2)
        check(insert:finalize() == sqlite3.OK)
        check(fails(insert.step, insert):find('finalized'))

        local named = assert(db:prepare('INSERT INTO t (name, score) VALUES (:name, $score)'))
        check(named:bind_names({name = 'carol', score = 3}) == sqlite3.OK)
        check(named:step() == sqlite3.DONE)
        named:finalize()
        check(fails(function() insert = db:prepare('SELECT ?') insert:bind_values(1, 2) end):find('takes 1'))
        insert:finalize()

        -- Rows as named tables from a statement with a bound value.
        local select = assert(db:prepare('SELECT id, name, score, data FROM t WHERE score >= ? ORDER BY id'))
        check(select:bind_values(2) == sqlite3.OK)
        local got = {}
        for row in select:nrows() do got[#got + 1] = row end
        check(#got == 2 and got[1].name == "bob'); DROP TABLE t; --" and got[1].data == nil)
        check(got[2].name == 'carol' and got[2].score == 3.0 and math.type(got[2].id) == 'integer')
        check(select:reset() == sqlite3.OK and select:bind_values(0) == sqlite3.OK)
        local arrays = {}
        for row in select:rows() do arrays[#arrays + 1] = row end
        check(#arrays == 3 and arrays[1][2] == 'alice' and arrays[1][4] == 'x\0y' and arrays[1][3] == 1.5)
        select:finalize()

        -- Constant SQL on the database; a loop left early closes its statement.
        local names = {}
        for id, name in db:urows('SELECT id, name FROM t ORDER BY id') do names[id] = name end
        check(names[1] == 'alice' and names[3] == 'carol')
        for row in db:nrows('SELECT * FROM t') do break end
        for row in db:rows('SELECT count(*) FROM t') do check(row[1] == 3) end

        -- Failures are result codes with a message, or Lua errors for misuse.
        check(db:exec('SELEKT 1') == sqlite3.ERROR)
        check(db:errmsg():find('syntax error'))
        local bad, code = db:prepare('SELECT * FROM missing')
        check(bad == nil and code == sqlite3.ERROR)
        check(fails(db.prepare, db, 'SELECT 1; DROP TABLE t'):find('more than one statement'))
        check(fails(db.rows, db, 'SELECT nope FROM t'):find('no such column'))
        local left = db:prepare('SELECT 1')  -- closing the database finalizes it
        check(db:close() == sqlite3.OK)
        check(fails(db.exec, db, 'SELECT 1'):find('closed'))
        check(fails(left.step, left):find('finalized'))

        -- The file keeps the rows; a to-be-closed database closes at the end of its scope.
        do
            local again <close> = assert(sqlite3.open(dbpath))
            for row in again:rows('SELECT count(*) FROM t') do check(row[1] == 3) end
            escaped = again
        end
        check(fails(escaped.exec, escaped, 'SELECT 1'):find('closed'))
        local memory = sqlite3.open_memory()
        check(memory:exec('CREATE TABLE m (x); INSERT INTO m VALUES (1)') == sqlite3.OK)
        local opened, code2 = sqlite3.open(dbpath .. '/no/such/folder.db')
        check(opened == nil and code2 ~= sqlite3.OK)
        -- memory is left to the collector
    )lua");
}

// The expected bytes follow the wire format. An int32 of -1 is sign-extended to 64 bits and takes
// ten bytes. The sint32 values 1, -1 and -2 become 2, 1 and 3 by zigzag and are packed behind one
// key. An empty list writes nothing, but an explicit false is written as 18 00. Fields come out in
// number order, so vip (3) precedes main (6).
TEST_F(LuaNativeTest, ProtobufEncodeDecode) {
    // The set goes in as a Lua string, which carries a length and so keeps the zero bytes inside
    // it.
    lua.SetGlobal("descriptors", Engine::LuaValue(GameDescriptorSet()));
    // The strict comparison tells 0 from 0.0, so the script changes that float entry before
    // comparing. In the skipping test, \200\6 is 840, which is field 105 with wire type 0, and
    // \209\6 to \212\6 are field 106 with types 1 to 4. Among the malformed inputs, nine 255 bytes
    // fill 63 bits, so a tenth byte of 2 overflows 64. A cut between two fields leaves a valid
    // shorter message, so only more than half of the cuts have to fail.
    Run(std::string(kLuaHelpers) + R"lua(
        local pb = require 'pb'
        check(pb.load(descriptors) == true)

        -- Known wire bytes.
        check(hex(pb.encode('game.Item', {id = 150})) == '089601')
        check(hex(pb.encode('game.Item', {id = -1})) == '08ffffffffffffffffff01')
        check(hex(pb.encode('.game.Item', {name = 'hi', deltas = {1, -1, -2}})) == '12026869' .. '1a03020103')
        check(hex(pb.encode('game.Item', {weight = 1.0, deltas = {}})) == '21000000000000f03f')
        check(hex(pb.encode('game.Player', {main = {id = 1}, vip = false})) == '1800' .. '32020801')

        local player = {
            uid = math.mininteger, name = 'héros', vip = true, level = 4294967295,
            items = {{id = 1, name = 'sword', deltas = {-5, 0, 2147483647, -2147483648}}, {id = 2}, {}},
            main = {id = 7, weight = -0.125},
            scores = {-2147483648, 0, 2147483647}, ratio = 0.5, blob = '\0\1\255',
            kind = 1, f32 = 4294967295, sf64 = math.mininteger, big = -1, f64 = math.maxinteger,
            sf32 = -2, s64 = math.maxinteger,
            stats = {values = {1.5, -2.25, 0}, games = 12},
            tags = {'a', '', 'c'},
        }
        local bytes = pb.encode('game.Player', player)
        local back = pb.decode('game.Player', bytes)
        -- An empty nested message decodes as an empty table, and zero floats come back as floats.
        player.stats.values[3] = 0.0
        check(same(back, player), 'round trip')
        check(pb.encode('game.Player', back) == bytes)
        check(pb.decode('game.Player', pb.encode('game.Player', {ratio = -1e300})).ratio == -math.huge)

        -- Decoding: unpacked repeated values, last value wins, singular messages merge, unknown fields
        -- (varint, fixed, length-delimited, group) and fields of an unexpected wire type are skipped.
        local item = pb.decode('game.Item', '\24\2\24\1' .. '\8\1\8\2' .. '\200\6\1' .. '\209\6' .. ('\0'):rep(8)
            .. '\210\6\3abc' .. '\211\6\8\1\212\6' .. '\10\1x')
        check(same(item, {deltas = {1, -1}, id = 2}))
        local merged = pb.decode('game.Player', '\50\2\8\1' .. '\50\4\18\2hi' .. '\16\1\16\2')
        check(same(merged, {main = {id = 1, name = 'hi'}}))
        check(same(pb.decode('game.Item', ''), {}))

        -- Malformed bytes raise an error, never read past the end.
        for _, bad in ipairs({'\8', '\8\150', '\18\5ab', '\0\1', '\26\3\2\1', '\11\1', '\12',
                               '\8\255\255\255\255\255\255\255\255\255\2', '\50\3\8\1'}) do
            check(fails(pb.decode, 'game.Player', bad):find('pb.decode'), hex(bad))
        end
        local truncated = 0
        for n = 1, #bytes - 1 do
            if not pcall(pb.decode, 'game.Player', bytes:sub(1, n)) then truncated = truncated + 1 end
        end
        check(truncated > #bytes / 2, 'most cuts fall inside a field')

        -- Encoding checks the values against the field types.
        check(fails(pb.encode, 'game.Item', {id = 2147483648}):find("field 'id' of 'game.Item': integer out of range"))
        check(fails(pb.encode, 'game.Item', {id = 1.5}):find('integer expected'))
        check(fails(pb.encode, 'game.Item', {name = 5}):find('string expected'))
        check(fails(pb.encode, 'game.Player', {vip = 1}):find('boolean expected'))
        check(fails(pb.encode, 'game.Player', {items = {1}}):find('table expected'))
        check(fails(pb.encode, 'game.Player', {level = -1}):find('out of range'))
        check(fails(pb.encode, 'game.Nope', {}):find("unknown message type 'game.Nope'"))
        check(fails(pb.decode, 'game.Nope', ''):find('unknown message type'))
        -- A descriptor set that is not one is refused whole.
        check(fails(pb.load, '\10\5\34\3\18\1'):find('pb.load'))
        check(fails(pb.load, '\10'):find('pb.load'))
    )lua");
}

// Node loads although Missing is unknown. The gap is reported when a value for that field is
// encoded, and loading Missing later makes the same call work.
TEST_F(LuaNativeTest, ProtobufRefusesCyclesAndMissingTypes) {
    // message Node { Node next = 1; Missing other = 2; }
    std::string node = Writer()
                           .Bytes(1, "Node")
                           .Bytes(2, FieldProto("next", 1, 11, kOptional, ".Node"))
                           .Bytes(2, FieldProto("other", 2, 11, kOptional, ".Missing"))
                           .Out();
    std::string missing = Writer().Bytes(1, "Missing").Bytes(2, FieldProto("v", 1, 5)).Out();
    // The file has no package, so its message is plainly .Node, and scripts call it 'Node'.
    lua.SetGlobal("node", Engine::LuaValue(Writer().Bytes(1, Writer().Bytes(4, node).Out()).Out()));
    lua.SetGlobal("missing", Engine::LuaValue(Writer().Bytes(1, Writer().Bytes(4, missing).Out()).Out()));
    // Two files; the second has a field without a resolved type, so the whole set is refused.
    std::string good = Writer().Bytes(4, Writer().Bytes(1, "Good").Bytes(2, FieldProto("v", 1, 5)).Out()).Out();
    // Field 5, the type, is left out and the type name has no leading dot, so nothing here says
    // whether it names a message or an enum.
    std::string untyped = Writer().Bytes(1, "v").Varint(3, 1).Bytes(6, "Relative").Out();
    std::string bad = Writer().Bytes(4, Writer().Bytes(1, "Bad").Bytes(2, untyped).Out()).Out();
    // The good file comes first, so the script can check that its type is not kept when the second
    // file is refused.
    lua.SetGlobal("partly_bad", Engine::LuaValue(Writer().Bytes(1, good).Bytes(1, bad).Out()));
    // Fifty levels must pass and 150 must fail, so the nesting limit lies between them. The cycle
    // would never end without it. The wire input grows from the inside out, adding key 10 and a
    // varint length to each layer: a length of 200 becomes the bytes 200 and 1.
    Run(std::string(kLuaHelpers) + R"lua(
        local pb = require 'pb'
        pb.load(node)
        local chain = {}
        local deep = chain
        for i = 1, 50 do deep.next = {} deep = deep.next end
        check(same(pb.decode('Node', pb.encode('Node', chain)), chain))
        local cycle = {} cycle.next = cycle
        check(fails(pb.encode, 'Node', cycle):find('nested too deeply'))
        -- Nesting beyond the limit on the wire.
        local nested = ''
        for i = 1, 150 do nested = '\10' .. (#nested < 128 and string.char(#nested)
            or string.char(#nested % 128 + 128, #nested // 128)) .. nested end
        check(fails(pb.decode, 'Node', nested):find('nested too deeply'))
        check(fails(pb.encode, 'Node', {other = {v = 1}}):find("'Missing' of field 'other' is not loaded"))
        check(fails(pb.load, partly_bad):find("field 'v' has no resolved type"))
        check(fails(pb.encode, 'Good', {}):find('unknown message type'))
        pb.load(missing)
        check(same(pb.decode('Node', pb.encode('Node', {other = {v = 1}})), {other = {v = 1}}))
    )lua");
}

// Both transforms return a new buffer, or null with a length of 0 when nothing changed, or null
// with -1 for refused arguments.
TEST_F(LuaNativeTest, EscapeAndStripTransforms) {
    auto escape = reinterpret_cast<ZKNative::ByteTransform>(library.Symbol("escape"));
    auto strip = reinterpret_cast<ZKNative::ByteTransform>(library.Symbol("strip"));
    ASSERT_NE(escape, nullptr);
    ASSERT_NE(strip, nullptr);

    // The result as the caller sees it: the new bytes, or the input when nothing changed.
    auto apply = [](ZKNative::ByteTransform transform, const std::string& in, int* outlen) {
        unsigned char* out = transform(reinterpret_cast<const unsigned char*>(in.data()),
                                       static_cast<int>(in.size()), outlen);
        // The length comes from outlen because the output of strip may contain zero bytes.
        std::string result = out ? std::string(reinterpret_cast<char*>(out), static_cast<size_t>(*outlen)) : in;
        // The buffer belongs to the caller and is released with free, which does nothing for null.
        std::free(out);
        return result;
    };

    // The pair is used in both directions: escape must turn raw into escaped, and strip must turn
    // it back.
    struct Case {
        std::string raw;
        std::string escaped;
    };
    // Letters, digits and - . _ ~ stay as they are, and other bytes become % and two uppercase hex
    // digits. The third text therefore grows from 5 bytes to 9. The entry with a zero byte needs
    // its explicit length, or it would end up empty.
    const Case cases[] = {
        {"", ""},
        {"Launcher_01-a.b~", "Launcher_01-a.b~"},
        {"a b/c", "a%20b%2Fc"},
        {std::string("\0\xff%", 3), "%00%FF%25"},
        {"日", "%E6%97%A5"},
    };
    for (const auto& c : cases) {
        // A start value that neither outcome produces shows that the call really sets the length.
        int outlen = -5;
        EXPECT_EQ(apply(escape, c.raw, &outlen), c.escaped);
        // Unchanged input reports 0 and not its own length.
        EXPECT_EQ(outlen, c.raw == c.escaped ? 0 : static_cast<int>(c.escaped.size()));
        EXPECT_EQ(apply(strip, c.escaped, &outlen), c.raw);
    }
    int outlen = 0;
    // Lowercase hex digits are accepted too: %41 gives A and %6a gives j. An invalid or cut-off
    // sequence stays as text.
    EXPECT_EQ(apply(strip, "%41%6a%zz%4", &outlen), "Aj%zz%4");
    EXPECT_EQ(apply(strip, "100%", &outlen), "100%");
    EXPECT_EQ(outlen, 0);

    std::string all;
    // Covers all byte values, including % itself, which must become %25 or strip would misread
    // what follows it.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(apply(strip, apply(escape, all, &outlen), &outlen), all);

    // Bad arguments are refused, never read.
    EXPECT_EQ(escape(nullptr, 3, &outlen), nullptr);
    // This value is what separates a refusal from unchanged input, since the result is null in
    // both cases.
    EXPECT_EQ(outlen, -1);
    EXPECT_EQ(strip(reinterpret_cast<const unsigned char*>("x"), -1, &outlen), nullptr);
    EXPECT_EQ(outlen, -1);
    // A space would need escaping, so null here can only mean that the missing length pointer was
    // refused.
    EXPECT_EQ(escape(reinterpret_cast<const unsigned char*>(" "), 1, nullptr), nullptr);
}
