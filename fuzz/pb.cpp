// pb: the schema loader and the decoder. An input whose first byte is even is loaded as a descriptor set; an
// odd one is decoded (the rest of the input) as each message type of a fixed schema, and what decodes is
// encoded again.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "LuaFuzz.h"

namespace {

class Writer {
public:
    Writer& Varint(uint32_t field, uint64_t value) {
        Raw(static_cast<uint64_t>(field) << 3);
        Raw(value);
        return *this;
    }
    Writer& Bytes(uint32_t field, std::string_view bytes) {
        Raw((static_cast<uint64_t>(field) << 3) | 2);
        Raw(bytes.size());
        m_Out.append(bytes);
        return *this;
    }
    const std::string& Out() const { return m_Out; }

private:
    void Raw(uint64_t v) {
        while (v >= 0x80) {
            m_Out.push_back(static_cast<char>(v | 0x80));
            v >>= 7;
        }
        m_Out.push_back(static_cast<char>(v));
    }
    std::string m_Out;
};

std::string Field(const char* name, int number, int type, int label = 1, const char* typeName = nullptr) {
    Writer w;
    w.Bytes(1, name).Varint(3, static_cast<uint64_t>(number)).Varint(4, static_cast<uint64_t>(label));
    w.Varint(5, static_cast<uint64_t>(type));
    if (typeName) w.Bytes(6, typeName);
    return w.Out();
}

// package f; message Item { int32 id = 1; string name = 2; repeated sint32 d = 3; double w = 4; }
// message Node { int64 a = 1; bool b = 2; uint32 c = 3; repeated Item items = 4; Node next = 5; float f = 6;
//   bytes blob = 7; Kind kind = 8; fixed32 x = 9; sfixed64 y = 10; uint64 z = 11; fixed64 g = 12;
//   sfixed32 h = 13; sint64 k = 14; repeated int32 packed = 15; repeated string tags = 16; }
// enum Kind { NONE = 0; ONE = 1; }
std::string Schema() {
    std::string item = Writer()
                           .Bytes(1, "Item")
                           .Bytes(2, Field("id", 1, 5))
                           .Bytes(2, Field("name", 2, 9))
                           .Bytes(2, Field("d", 3, 17, 3))
                           .Bytes(2, Field("w", 4, 1))
                           .Out();
    std::string node = Writer()
                           .Bytes(1, "Node")
                           .Bytes(2, Field("a", 1, 3))
                           .Bytes(2, Field("b", 2, 8))
                           .Bytes(2, Field("c", 3, 13))
                           .Bytes(2, Field("items", 4, 11, 3, ".f.Item"))
                           .Bytes(2, Field("next", 5, 11, 1, ".f.Node"))
                           .Bytes(2, Field("f", 6, 2))
                           .Bytes(2, Field("blob", 7, 12))
                           .Bytes(2, Field("kind", 8, 14, 1, ".f.Kind"))
                           .Bytes(2, Field("x", 9, 7))
                           .Bytes(2, Field("y", 10, 16))
                           .Bytes(2, Field("z", 11, 4))
                           .Bytes(2, Field("g", 12, 6))
                           .Bytes(2, Field("h", 13, 15))
                           .Bytes(2, Field("k", 14, 18))
                           .Bytes(2, Field("packed", 15, 5, 3))
                           .Bytes(2, Field("tags", 16, 9, 3))
                           .Out();
    std::string kind = Writer()
                           .Bytes(1, "Kind")
                           .Bytes(2, Writer().Bytes(1, "NONE").Varint(2, 0).Out())
                           .Bytes(2, Writer().Bytes(1, "ONE").Varint(2, 1).Out())
                           .Out();
    std::string file =
        Writer().Bytes(1, "f.proto").Bytes(2, "f").Bytes(4, item).Bytes(4, node).Bytes(5, kind).Bytes(12, "proto3").Out();
    return Writer().Bytes(1, file).Out();
}

const char* const kLoad = R"lua(
local pb = require 'pb'
pcall(pb.load, input)
)lua";

const char* const kDecode = R"lua(
local pb = require 'pb'
assert(pb.load(schema))
for _, name in ipairs({'f.Node', 'f.Item'}) do
    local ok, value = pcall(pb.decode, name, input)
    if ok then
        local encoded, again = pcall(pb.encode, name, value)
        if encoded then pcall(pb.decode, name, again) end
    end
end
)lua";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::string schema = Schema();
    ZKFuzz::LuaFuzzState lua("pb", luaopen_pb);
    lua.SetGlobal("input", ZKFuzz::Text(data + 1, size - 1));
    if (data[0] % 2 == 0) {
        lua.Run(kLoad);
    } else {
        lua.SetGlobal("schema", schema);
        lua.Run(kDecode);
    }
    return 0;
}
