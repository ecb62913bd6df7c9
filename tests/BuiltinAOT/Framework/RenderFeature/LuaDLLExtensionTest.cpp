// The native Lua modules opened through LuaDLLExtension, used by a script: cjson, lsqlite3 with a prepared
// statement and bound values, and pb encoding and decoding a message.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "BuiltinAOT/Framework/RenderFeature/LuaDLLExtension.h"
#include "Engine/Lua.h"
#include "FrameworkAOT/Utility/NativeLuaLibrary.h"
#include "support/TempDir.h"

namespace {

// Protocol-buffer wire writing, enough for a descriptor set.
class Wire {
public:
    // The key is the field number shifted left by three, with wire type 0 in the low bits. Field 3
    // gives 24, the byte 0x18.
    Wire& Varint(uint32_t field, uint64_t value) {
        Raw(static_cast<uint64_t>(field) << 3);
        Raw(value);
        return *this;
    }
    // Wire type 2: the key, the length, then the bytes. It serves strings and nested messages
    // alike. Bytes(1, "Item") writes 0x0A, 0x04 and the four letters.
    Wire& Bytes(uint32_t field, std::string_view bytes) {
        Raw((static_cast<uint64_t>(field) << 3) | 2);
        Raw(bytes.size());
        m_Out.append(bytes);
        return *this;
    }
    std::string Out() const { return m_Out; }

private:
    // Writes seven bits at a time, lowest first, with the top bit set on every byte but the last.
    // 300 becomes 0xAC and then 0x02, since 300 >> 7 is 2. Zero still writes one byte.
    void Raw(uint64_t v) {
        for (; v >= 0x80; v >>= 7) m_Out.push_back(static_cast<char>(v | 0x80));
        m_Out.push_back(static_cast<char>(v));
    }
    std::string m_Out;
};

// Builds one field descriptor. Types used here are 5 for int32, 9 for string and 11 for a message;
// label 1 is optional and 3 is repeated. The type name is needed only for a message type.
std::string Field(const char* name, int number, int type, int label, const char* typeName = nullptr) {
    Wire w;
    w.Bytes(1, name).Varint(3, static_cast<uint64_t>(number)).Varint(4, static_cast<uint64_t>(label));
    w.Varint(5, static_cast<uint64_t>(type));
    if (typeName) w.Bytes(6, typeName);
    return w.Out();
}

// package shop; message Item { int32 id = 1; string name = 2; repeated int32 tags = 3; }
//               message Cart { repeated Item items = 1; string owner = 2; }
std::string ShopDescriptors() {
    // Messages are built from the inside out, because a nested one is written after its length and
    // so has to be complete first.
    std::string item = Wire()
                           .Bytes(1, "Item")
                           .Bytes(2, Field("id", 1, 5, 1))
                           .Bytes(2, Field("name", 2, 9, 1))
                           .Bytes(2, Field("tags", 3, 5, 3))
                           .Out();
    // The leading dot makes the type name fully qualified, so it is not looked up relative to
    // Cart.
    std::string cart =
        Wire().Bytes(1, "Cart").Bytes(2, Field("items", 1, 11, 3, ".shop.Item")).Bytes(2, Field("owner", 2, 9, 1)).Out();
    std::string file = Wire().Bytes(1, "shop.proto").Bytes(2, "shop").Bytes(4, item).Bytes(4, cart).Out();
    // A descriptor set holds its files in field 1, and that is the form pb.load takes.
    return Wire().Bytes(1, file).Out();
}

struct LuaModulesFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LuaState lua;
    void SetUp() override {
        // Set before the openers are put in place, so the path is known by the time a script first
        // requires a module.
        Norvane::NativeLuaLibrary::SetPath(ZK_NATIVE_LUA_LIB);
        lua_State* L = lua.Raw();
        lua_getglobal(L, "package");
        // require looks in package.preload before it searches for files, so a function stored
        // there under a module's name is what it calls.
        lua_getfield(L, -1, "preload");
        const std::pair<const char*, lua_CFunction> openers[] = {{"pb", &ZK::FW::LuaDLLExtension::LoadProtobuf},
                                                                 {"lsqlite3", &ZK::FW::LuaDLLExtension::LoadSqlite},
                                                                 {"cjson", &ZK::FW::LuaDLLExtension::LoadCJson}};
        for (auto [name, opener] : openers) {
            // The function lies on top and the preload table just below it, hence index -2.
            // Setting the field pops the function again, so the table is back on top for the next
            // name.
            lua_pushcfunction(L, opener);
            lua_setfield(L, -2, name);
        }
        // Drops preload and package, leaving the stack as it was found.
        lua_pop(L, 2);
    }
};

TEST_F(LuaModulesFixture, AScriptUsesTheThreeModules) {
    lua.SetGlobal("descriptors", Engine::LuaValue(ShopDescriptors()));
    lua.SetGlobal("dbPath", Engine::LuaValue((dir / "shop.db").string()));
    // The order is decoded from JSON, stored in SQLite, read back, sent through a Cart message and
    // encoded as JSON again, so an error in any module shows in the summary. The second name
    // contains a quote and SQL text; bound as a value, it must come back unchanged.
    lua.DoString(R"(
        local cjson = require 'cjson'
        local sqlite3 = require 'lsqlite3'
        local pb = require 'pb'

        local order = cjson.decode('{"owner":"Ann","items":[{"id":7,"name":"sword"},{"id":9,"name":"Bob\'s; DROP TABLE items;--"}]}')

        local db = assert(sqlite3.open(dbPath))
        assert(db:exec('CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL)') == sqlite3.OK)
        local insert = assert(db:prepare('INSERT INTO items(id, name) VALUES (?, ?)'))
        for _, item in ipairs(order.items) do
            assert(insert:bind_values(item.id, item.name) == sqlite3.OK)
            assert(insert:step() == sqlite3.DONE)
            insert:reset()
        end
        insert:finalize()
        local query = assert(db:prepare('SELECT id, name FROM items WHERE id >= :min ORDER BY id'))
        query:bind_names({min = 1})
        local cart = {owner = order.owner, items = {}}
        for row in query:nrows() do cart.items[#cart.items + 1] = {id = row.id, name = row.name, tags = {row.id, 1}} end
        query:finalize()
        db:close()

        assert(pb.load(descriptors))
        local bytes = pb.encode('shop.Cart', cart)
        local back = pb.decode('shop.Cart', bytes)
        summary = cjson.encode({owner = back.owner, count = #back.items, last = back.items[2].name,
                                tags = back.items[1].tags, size = #bytes})
    )");
    // The script's locals end with it, so the result travels in a global. A second script takes it
    // apart into globals that can be checked one by one.
    auto summary = std::get<std::string>(lua.GetGlobal("summary"));
    lua.DoString("local t = require('cjson').decode(summary); owner, count, last, tag1, tag2 = "
                 "t.owner, t.count, t.last, t.tags[1], t.tags[2]");
    EXPECT_EQ(std::get<std::string>(lua.GetGlobal("owner")), "Ann");
    // cjson gives every number back as a float.
    EXPECT_EQ(std::get<double>(lua.GetGlobal("count")), 2.0);
    EXPECT_EQ(std::get<std::string>(lua.GetGlobal("last")), "Bob's; DROP TABLE items;--");
    // Rows are ordered by id, so the first item is the one with id 7, and its tags were built as
    // the id followed by 1.
    EXPECT_EQ(std::get<double>(lua.GetGlobal("tag1")), 7.0);
    EXPECT_EQ(std::get<double>(lua.GetGlobal("tag2")), 1.0);
}

TEST_F(LuaModulesFixture, EachOpenerGivesItsModuleEveryTime) {
    lua_State* L = lua.Raw();
    for (lua_CFunction opener : {&ZK::FW::LuaDLLExtension::LoadProtobuf, &ZK::FW::LuaDLLExtension::LoadSqlite,
                                 &ZK::FW::LuaDLLExtension::LoadCJson}) {
        // Calls the opener directly, because require would keep the first result and never call it
        // a second time.
        for (int round = 0; round < 2; ++round) {
            lua_pushcfunction(L, opener);
            // On failure the error message is on top of the stack, where the log text reads it.
            ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
            EXPECT_TRUE(lua_istable(L, -1));
            lua_pop(L, 1);
        }
    }
    // Every module table was popped, so anything left would come from an opener that does not keep
    // the stack balanced.
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
