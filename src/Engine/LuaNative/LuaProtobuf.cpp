// The Lua protocol-buffer module ("pb"): a small codec driven by compiled descriptor sets.
//
//   pb.load(bytes)            loads the message types of a FileDescriptorSet; returns true
//   pb.encode(type, table)    the wire bytes of `table` as message `type` ("pkg.Message")
//   pb.decode(type, bytes)    the table that `bytes` encode
//
// docs/lua-native.md lists what is covered. Malformed input raises a Lua error; every read is bounds-checked.
//
// The Lua-facing functions are C in spirit: Lua errors unwind by longjmp, so they keep no object with a
// destructor alive across a call into Lua. Descriptor parsing, which uses the standard library, runs in
// functions that make no Lua calls and report failure by return value.
#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/LuaNative/Exports.h"

namespace {

// Field types, numbered as in the descriptor format.
enum FieldType : int {
    // `ParseField` accepts exactly this range, 1 to 18. Groups can therefore be loaded, but
    // decoding skips them and encoding refuses them.
    kDouble = 1, kFloat = 2, kInt64 = 3, kUint64 = 4, kInt32 = 5, kFixed64 = 6, kFixed32 = 7, kBool = 8,
    kString = 9, kGroup = 10, kMessage = 11, kBytes = 12, kUint32 = 13, kEnum = 14, kSfixed32 = 15,
    kSfixed64 = 16, kSint32 = 17, kSint64 = 18,
};

// The low three bits of a tag, telling how the value after it is delimited.
enum WireType : int { kVarint = 0, kI64 = 1, kLen = 2, kStartGroup = 3, kEndGroup = 4, kI32 = 5 };

// 536870911: a 32-bit tag less its three wire-type bits.
constexpr std::uint32_t kMaxFieldNumber = (1u << 29) - 1;
// Bounds the recursion of skipping, descriptor parsing, decoding and encoding, so that hostile
// nesting or a table containing itself cannot exhaust the C stack.
constexpr int kMaxDepth = 100;

struct Message;

struct Field {
    std::string name;
    std::uint32_t number = 0;
    int type = 0;
    bool repeated = false;
    std::string typeName;             // message type, full name without the leading dot
    const Message* message = nullptr;  // resolved after each load; null while the type is not loaded
};

struct Message {
    std::string name;
    std::vector<Field> fields;  // sorted by number

    // Binary search; depends on the sorting done at the end of `ParseMessage`.
    const Field* Find(std::uint32_t number) const {
        auto it = std::lower_bound(fields.begin(), fields.end(), number,
                                   [](const Field& f, std::uint32_t n) { return f.number < n; });
        return it != fields.end() && it->number == number ? &*it : nullptr;
    }
};

// Types known to one Lua state. A type loaded again replaces the old definition, which is kept (retired)
// until the state closes, so that no pointer held by a running encode or decode dangles.
struct Registry {
    // Held by pointer so that a Message keeps its address when the map rehashes; `Field::message`
    // and running codecs refer to it directly.
    std::unordered_map<std::string, std::unique_ptr<Message>> messages;
    std::vector<std::unique_ptr<Message>> retired;
};

// Only its address matters, as a registry key that no other code can share by accident.
const char kRegistryKey = 0;
const char kRegistryType[] = "pb registry";
const char kBufferType[] = "pb buffer";

// ---- Reading the wire format ----------------------------------------------------------------------------

struct Reader {
    const unsigned char* p;
    const unsigned char* end;

    bool AtEnd() const { return p >= end; }

    // Seven bits per byte, lowest group first, with the high bit set on all but the last byte. AC
    // 02 gives 0x2C + (2 << 7) = 300.
    bool Varint(std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end) return false;
            unsigned char byte = *p++;
            // The tenth byte has room for bit 63 alone, so it may be 0 or 1.
            if (shift == 63 && byte > 1) return false;  // more than 64 bits
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    }

    // Assembles little-endian bytes by shifting, whatever the host's byte order. With 4 bytes the
    // upper half of `value` stays zero.
    bool Fixed(int bytes, std::uint64_t& value) {
        if (end - p < bytes) return false;
        value = 0;
        for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        p += bytes;
        return true;
    }

    bool Bytes(Reader& sub) {
        std::uint64_t length = 0;
        // The length is compared with what remains before any pointer is moved, so a huge value
        // cannot wrap `p + length` around.
        if (!Varint(length) || length > static_cast<std::uint64_t>(end - p)) return false;
        sub.p = p;
        sub.end = p + length;
        p += length;
        return true;
    }

    // Reads a tag; false on a malformed one (also field number 0 or beyond the maximum).
    bool Tag(std::uint32_t& number, int& wire) {
        std::uint64_t tag = 0;
        // For example, byte 0x12 is 18: field number 2 (18 >> 3), wire type 2 (18 & 7). Wire types
        // 6 and 7 get through here and are refused by `Skip`.
        if (!Varint(tag) || (tag >> 3) == 0 || (tag >> 3) > kMaxFieldNumber) return false;
        number = static_cast<std::uint32_t>(tag >> 3);
        wire = static_cast<int>(tag & 7);
        return true;
    }

    // Skips the value of a field with the given wire type (groups up to their matching end).
    bool Skip(std::uint32_t number, int wire, int depth) {
        std::uint64_t ignored = 0;
        Reader sub{};
        switch (wire) {
            case kVarint: return Varint(ignored);
            case kI64: return Fixed(8, ignored);
            case kI32: return Fixed(4, ignored);
            case kLen: return Bytes(sub);
            case kStartGroup: {
                if (depth >= kMaxDepth) return false;
                for (;;) {
                    std::uint32_t n = 0;
                    int w = 0;
                    if (!Tag(n, w)) return false;
                    // The end tag must carry the number of the group it closes; another number
                    // means the nesting is broken.
                    if (w == kEndGroup) return n == number;
                    if (!Skip(n, w, depth + 1)) return false;
                }
            }
            default: return false;  // a stray end-group or an unknown wire type
        }
    }
};

// ---- Parsing descriptor sets (no Lua calls here) -----------------------------------------------------------

struct LoadError {
    char text[200];
};

void SetError(LoadError& error, const char* format, const std::string& detail = "") {
    // Formats without a %s simply leave the extra argument unused.
    std::snprintf(error.text, sizeof error.text, format, detail.c_str());
}

bool ParseField(Reader r, Field& field, LoadError& error) {
    // A descriptor without a label counts as a singular field.
    std::uint64_t label = 1;
    bool hasType = false;
    bool hasTypeName = false;
    // The parts may come in any order, so the checks for missing ones wait until after the loop. A
    // known number with an unexpected wire type falls through to `Skip`.
    while (!r.AtEnd()) {
        std::uint32_t number = 0;
        int wire = 0;
        if (!r.Tag(number, wire)) return SetError(error, "malformed field descriptor"), false;
        std::uint64_t value = 0;
        Reader sub{};
        if (number == 1 && wire == kLen) {
            if (!r.Bytes(sub)) return SetError(error, "malformed field name"), false;
            field.name.assign(reinterpret_cast<const char*>(sub.p), static_cast<size_t>(sub.end - sub.p));
        } else if (number == 3 && wire == kVarint) {
            if (!r.Varint(value)) return SetError(error, "malformed field number"), false;
            if (value == 0 || value > kMaxFieldNumber) return SetError(error, "field number out of range"), false;
            field.number = static_cast<std::uint32_t>(value);
        } else if (number == 4 && wire == kVarint) {
            if (!r.Varint(label) || label < 1 || label > 3) return SetError(error, "bad field label"), false;
        } else if (number == 5 && wire == kVarint) {
            if (!r.Varint(value) || value < kDouble || value > kSint64) return SetError(error, "bad field type"), false;
            field.type = static_cast<int>(value);
            hasType = true;
        } else if (number == 6 && wire == kLen) {
            if (!r.Bytes(sub)) return SetError(error, "malformed field type name"), false;
            field.typeName.assign(reinterpret_cast<const char*>(sub.p), static_cast<size_t>(sub.end - sub.p));
            // ".pkg.Item" becomes "pkg.Item", the form used as key in the registry.
            if (!field.typeName.empty() && field.typeName[0] == '.') field.typeName.erase(0, 1);
            hasTypeName = true;
        } else if (!r.Skip(number, wire, 0)) {
            return SetError(error, "malformed field descriptor"), false;
        }
    }
    // Label 3 marks a repeated field; 1 and 2 (optional and required) are treated alike.
    field.repeated = label == 3;
    if (field.name.empty()) return SetError(error, "a field has no name"), false;
    if (field.number == 0) return SetError(error, "field '%s' has no number", field.name), false;
    if (!hasType) return SetError(error, "field '%s' has no resolved type", field.name), false;
    if (field.type == kMessage && (!hasTypeName || field.typeName.empty())) {
        return SetError(error, "message field '%s' has no type name", field.name), false;
    }
    return true;
}

// Appends the message and, recursively, its nested types to `out`. The first pass finds the name
// and validates the framing, the second builds the fields. On failure `out` may hold partial
// results, which the caller discards.
bool ParseMessage(Reader r, const std::string& scope, std::vector<std::unique_ptr<Message>>& out, int depth,
                  LoadError& error) {
    if (depth > kMaxDepth) return SetError(error, "message types nested too deeply"), false;
    // The name first, wherever it stands, since nested types are named after it.
    std::string name;
    for (Reader scan = r; !scan.AtEnd();) {
        std::uint32_t number = 0;
        int wire = 0;
        if (!scan.Tag(number, wire)) return SetError(error, "malformed message descriptor"), false;
        Reader sub{};
        if (number == 1 && wire == kLen) {
            if (!scan.Bytes(sub)) return SetError(error, "malformed message name"), false;
            name.assign(reinterpret_cast<const char*>(sub.p), static_cast<size_t>(sub.end - sub.p));
        } else if (!scan.Skip(number, wire, 0)) {
            return SetError(error, "malformed message descriptor"), false;
        }
    }
    if (name.empty()) return SetError(error, "a message type has no name"), false;

    auto message = std::make_unique<Message>();
    // Scope "pkg" and name "Outer" give "pkg.Outer", which is then the scope of a nested "Inner":
    // "pkg.Outer.Inner".
    message->name = scope.empty() ? name : scope + "." + name;
    // The recursion below may reallocate `out`, but that moves only the owning pointers, so this
    // one stays valid.
    Message* current = message.get();
    out.push_back(std::move(message));
    while (!r.AtEnd()) {
        std::uint32_t number = 0;
        int wire = 0;
        Reader sub{};
        // The result can be ignored: the scan has already walked the same bytes successfully.
        r.Tag(number, wire);
        if (number == 2 && wire == kLen) {
            r.Bytes(sub);
            Field field;
            if (!ParseField(sub, field, error)) return false;
            current->fields.push_back(std::move(field));
        } else if (number == 3 && wire == kLen) {
            r.Bytes(sub);
            if (!ParseMessage(sub, current->name, out, depth + 1, error)) return false;
        } else {
            r.Skip(number, wire, 0);  // checked by the scan above
        }
    }
    auto& fields = current->fields;
    // `Find` needs this order, duplicates become neighbours for the check below, and encoding
    // writes the fields in it.
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.number < b.number; });
    for (size_t i = 1; i < fields.size(); ++i) {
        if (fields[i].number == fields[i - 1].number) {
            return SetError(error, "two fields of '%s' share a number", current->name), false;
        }
    }
    return true;
}

// Two passes, because the package name may stand after the messages that need it as their scope.
// Without a package the types keep their bare names.
bool ParseFile(Reader r, std::vector<std::unique_ptr<Message>>& out, LoadError& error) {
    std::string package;
    for (Reader scan = r; !scan.AtEnd();) {
        std::uint32_t number = 0;
        int wire = 0;
        if (!scan.Tag(number, wire)) return SetError(error, "malformed file descriptor"), false;
        Reader sub{};
        if (number == 2 && wire == kLen) {
            if (!scan.Bytes(sub)) return SetError(error, "malformed package name"), false;
            package.assign(reinterpret_cast<const char*>(sub.p), static_cast<size_t>(sub.end - sub.p));
        } else if (!scan.Skip(number, wire, 0)) {
            return SetError(error, "malformed file descriptor"), false;
        }
    }
    while (!r.AtEnd()) {
        std::uint32_t number = 0;
        int wire = 0;
        Reader sub{};
        r.Tag(number, wire);
        if (number == 4 && wire == kLen) {
            r.Bytes(sub);
            if (!ParseMessage(sub, package, out, 0, error)) return false;
        } else {
            r.Skip(number, wire, 0);
        }
    }
    return true;
}

// Parses a FileDescriptorSet and adds its message types to the registry; all or nothing.
bool Load(Registry& registry, const unsigned char* data, size_t size, LoadError& error) noexcept {
    try {
        // New types gather here first, so a parse error leaves the registry untouched.
        std::vector<std::unique_ptr<Message>> loaded;
        Reader r{data, data + size};
        while (!r.AtEnd()) {
            std::uint32_t number = 0;
            int wire = 0;
            if (!r.Tag(number, wire)) return SetError(error, "malformed descriptor set"), false;
            Reader sub{};
            if (number == 1 && wire == kLen) {
                if (!r.Bytes(sub)) return SetError(error, "malformed descriptor set"), false;
                if (!ParseFile(sub, loaded, error)) return false;
            } else if (!r.Skip(number, wire, 0)) {
                return SetError(error, "malformed descriptor set"), false;
            }
        }
        // Detects a name that appears twice within this set; a name already in the registry is a
        // replacement, not an error.
        std::unordered_map<std::string, Message*> names;
        for (auto& m : loaded) {
            if (!names.emplace(m->name, m.get()).second) {
                return SetError(error, "message type '%s' is defined twice", m->name), false;
            }
        }
        // Reserved up front so that retiring an old type below cannot fail on allocation, which
        // would lose a definition that is still pointed to.
        registry.retired.reserve(registry.retired.size() + loaded.size());
        registry.messages.reserve(registry.messages.size() + loaded.size());
        // Each type is replaced whole, so even a failed allocation below leaves every type usable.
        for (auto& m : loaded) {
            auto& slot = registry.messages[m->name];
            if (slot) registry.retired.push_back(std::move(slot));
            slot = std::move(m);
        }
        // Goes over the old types as well as the new ones: an old field may point to a type just
        // replaced, or name one that only now became available.
        for (auto& [name, message] : registry.messages) {
            for (Field& field : message->fields) {
                if (field.type != kMessage) continue;
                auto it = registry.messages.find(field.typeName);
                field.message = it != registry.messages.end() ? it->second.get() : nullptr;
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return SetError(error, "not enough memory"), false;
    }
}

// Returns null both for an unknown name and when memory runs out. The exception is caught here
// because it must not escape into Lua's C frames.
const Message* FindMessage(const Registry& registry, const char* name, size_t length) noexcept {
    try {
        if (length > 0 && name[0] == '.') ++name, --length;
        auto it = registry.messages.find(std::string(name, length));
        return it != registry.messages.end() ? it->second.get() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- Lua side ----------------------------------------------------------------------------------------------

Registry* GetRegistry(lua_State* L) {
    // The first upvalue is the registry userdata that `luaopen_pb` attached to the module's
    // functions.
    return static_cast<Registry*>(luaL_checkudata(L, lua_upvalueindex(1), kRegistryType));
}

int CollectRegistry(lua_State* L) {
    auto* registry = static_cast<Registry*>(luaL_checkudata(L, 1, kRegistryType));
    // Only the destructor is run: the memory itself belongs to Lua, which frees it after the
    // finalizer.
    registry->~Registry();
    return 0;
}

const Message* CheckMessage(lua_State* L, int index) {
    size_t length = 0;
    const char* name = luaL_checklstring(L, index, &length);
    const Message* message = FindMessage(*GetRegistry(L), name, length);
    // Does not return, so callers can rely on a non-null result.
    if (!message) luaL_error(L, "unknown message type '%s'", name);
    return message;
}

const Message* FieldMessage(lua_State* L, const Field& field) {
    // A missing type is reported only when a value of the field is actually met, so sets may be
    // loaded in any order and an unused reference does no harm.
    if (!field.message) luaL_error(L, "message type '%s' of field '%s' is not loaded", field.typeName.c_str(),
                                   field.name.c_str());
    return field.message;
}

int PbLoad(lua_State* L) {
    size_t size = 0;
    const char* data = luaL_checklstring(L, 1, &size);
    LoadError error{};
    if (!Load(*GetRegistry(L), reinterpret_cast<const unsigned char*>(data), size, error)) {
        return luaL_error(L, "pb.load: %s", error.text);
    }
    lua_pushboolean(L, 1);
    return 1;
}

// -- decoding

int ExpectedWire(int type) {
    switch (type) {
        case kDouble: case kFixed64: case kSfixed64: return kI64;
        case kFloat: case kFixed32: case kSfixed32: return kI32;
        case kString: case kBytes: case kMessage: return kLen;
        case kGroup: return kStartGroup;
        default: return kVarint;
    }
}

// Repeated scalars of these wire types may come packed, and are written packed.
bool Packable(int type) {
    int wire = ExpectedWire(type);
    return wire == kVarint || wire == kI64 || wire == kI32;
}

void DecodeMessage(lua_State* L, const Message* message, Reader r, int depth);

[[noreturn]] void Malformed(lua_State* L, const Message* message) {
    luaL_error(L, "pb.decode: malformed or truncated data in message '%s'", message->name.c_str());
    std::abort();  // not reached: luaL_error does not return
}

// Reads one scalar of `field`'s type and pushes it.
void PushScalar(lua_State* L, const Message* message, const Field& field, Reader& r) {
    std::uint64_t v = 0;
    bool ok = true;
    // Two steps: the wire type decides how many raw bits are read, then the field type decides
    // what they mean.
    switch (ExpectedWire(field.type)) {
        case kVarint: ok = r.Varint(v); break;
        case kI64: ok = r.Fixed(8, v); break;
        case kI32: ok = r.Fixed(4, v); break;
        default: break;
    }
    if (!ok) Malformed(L, message);
    switch (field.type) {
        case kInt32: case kEnum: case kSfixed32:
            // Keeps the low 32 bits. A negative int32 travels sign-extended to 64 bits, so -1
            // arrives as all ones and the cut gives -1 again.
            lua_pushinteger(L, static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
            break;
        case kUint32: case kFixed32: lua_pushinteger(L, static_cast<lua_Integer>(static_cast<std::uint32_t>(v))); break;
        case kInt64: case kUint64: case kFixed64: case kSfixed64:
            // Lua integers are signed 64-bit, so an unsigned value above 2^63 - 1 shows up as a
            // negative number with the same bits.
            lua_pushinteger(L, static_cast<lua_Integer>(v));
            break;
        case kSint32: {
            auto n = static_cast<std::uint32_t>(v);
            // Undoes zigzag: the low bit is the sign, and the second operand is all ones when it
            // is set. 3 gives 1 ^ 0xFFFFFFFF = -2; 4 gives 2 ^ 0 = 2.
            lua_pushinteger(L, static_cast<std::int32_t>((n >> 1) ^ (~(n & 1) + 1)));
            break;
        }
        case kSint64: lua_pushinteger(L, static_cast<lua_Integer>((v >> 1) ^ (~(v & 1) + 1))); break;
        case kBool: lua_pushboolean(L, v != 0); break;
        case kFloat: {
            auto bits = static_cast<std::uint32_t>(v);
            float f;
            // Copying the bits is the well-defined way to reinterpret them; a pointer cast would
            // break the aliasing rules.
            std::memcpy(&f, &bits, sizeof f);
            lua_pushnumber(L, static_cast<lua_Number>(f));
            break;
        }
        case kDouble: {
            double d;
            std::memcpy(&d, &v, sizeof d);
            lua_pushnumber(L, static_cast<lua_Number>(d));
            break;
        }
        default: lua_pushnil(L); break;
    }
}

// Pushes the array of a repeated field in the table at `table`, creating it when absent.
void PushArray(lua_State* L, int table, const Field& field) {
    // Either way exactly one value, the array, is left on the stack for the caller to pop.
    if (lua_getfield(L, table, field.name.c_str()) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);
    // `lua_setfield` consumes one copy; the other remains as the result.
    lua_pushvalue(L, -1);
    lua_setfield(L, table, field.name.c_str());
}

void Append(lua_State* L, int array) {
    // Stores the value on top of the stack behind the last element and pops it. Callers pass -2,
    // the array just below that value.
    lua_rawseti(L, array, static_cast<lua_Integer>(lua_rawlen(L, array)) + 1);
}

// Decodes one value of `field` whose wire type is the expected one and stores it in the table at `table`.
void DecodeValue(lua_State* L, const Message* message, const Field& field, Reader& r, int table, int depth) {
    // Pushed before the value, so that the array lies directly beneath it when `Append` runs.
    if (field.repeated) PushArray(L, table, field);
    if (field.type == kMessage) {
        Reader sub{};
        if (!r.Bytes(sub)) Malformed(L, message);
        const Message* type = FieldMessage(L, field);
        if (field.repeated) {
            // Each occurrence in a repeated field is an element of its own, so nothing is merged.
            lua_newtable(L);
        } else if (lua_getfield(L, table, field.name.c_str()) != LUA_TTABLE) {
            // A singular message seen twice merges into the first, as the format says.
            lua_pop(L, 1);
            lua_newtable(L);
        }
        DecodeMessage(L, type, sub, depth + 1);
    } else if (field.type == kString || field.type == kBytes) {
        Reader sub{};
        if (!r.Bytes(sub)) Malformed(L, message);
        lua_pushlstring(L, reinterpret_cast<const char*>(sub.p), static_cast<size_t>(sub.end - sub.p));
    } else {
        PushScalar(L, message, field, r);
    }
    if (field.repeated) {
        Append(L, -2);
        lua_pop(L, 1);
    } else {
        lua_setfield(L, table, field.name.c_str());
    }
}

// Decodes `r` into the table on top of the stack.
void DecodeMessage(lua_State* L, const Message* message, Reader r, int depth) {
    if (depth > kMaxDepth) luaL_error(L, "pb.decode: messages nested too deeply");
    // Each level keeps its tables on the Lua stack while it recurses, and C code must ask for
    // slots beyond the guaranteed minimum.
    luaL_checkstack(L, 8, "pb.decode: messages nested too deeply");
    // An absolute index, since the pushes below would shift a relative one.
    int table = lua_gettop(L);
    while (!r.AtEnd()) {
        std::uint32_t number = 0;
        int wire = 0;
        if (!r.Tag(number, wire)) Malformed(L, message);
        const Field* field = message->Find(number);
        if (field && field->type != kGroup) {
            int expected = ExpectedWire(field->type);
            // Covers single values, including repeated scalars sent unpacked, one tag per element.
            if (wire == expected) {
                DecodeValue(L, message, *field, r, table, depth);
                continue;
            }
            // One length-delimited block holds many scalars without tags. Packed and unpacked
            // pieces of the same field may be mixed, and all of them append to one array.
            if (wire == kLen && field->repeated && Packable(field->type)) {
                Reader packed{};
                if (!r.Bytes(packed)) Malformed(L, message);
                // Done before looking at the content, so an empty block still yields an empty
                // table.
                PushArray(L, table, *field);
                while (!packed.AtEnd()) {
                    PushScalar(L, message, *field, packed);
                    Append(L, -2);
                }
                lua_pop(L, 1);
                continue;
            }
        }
        // Unknown fields, and known ones with another wire type, are skipped.
        if (!r.Skip(number, wire, depth)) Malformed(L, message);
    }
}

int PbDecode(lua_State* L) {
    const Message* message = CheckMessage(L, 1);
    size_t size = 0;
    const char* data = luaL_checklstring(L, 2, &size);
    // Leaves the input string at index 2 for the whole decode: the Reader points into its bytes,
    // which must not be collected meanwhile.
    lua_settop(L, 2);
    // Only fields present in the data are set in this table; absent ones read as nil, with no
    // defaults filled in.
    lua_newtable(L);
    auto* bytes = reinterpret_cast<const unsigned char*>(data);
    DecodeMessage(L, message, Reader{bytes, bytes + size}, 0);
    return 1;
}

// -- encoding

struct Buffer {
    unsigned char* data;
    size_t size;
    size_t capacity;
};

int CollectBuffer(lua_State* L) {
    auto* b = static_cast<Buffer*>(luaL_checkudata(L, 1, kBufferType));
    std::free(b->data);
    b->data = nullptr;
    return 0;
}

void Reserve(lua_State* L, Buffer* b, size_t extra) {
    // `size` never exceeds `capacity`, so the subtraction cannot wrap.
    if (b->capacity - b->size >= extra) return;
    // Keeps `size + extra` within range for the sum below.
    if (extra > SIZE_MAX / 2 - b->size) luaL_error(L, "pb.encode: message too large");
    // Starts at 64 and at least doubles, so appending stays cheap. With 64 bytes full, 10 more
    // give 128, while 1000 more give 1064.
    size_t capacity = std::max<size_t>(64, std::max(b->capacity * 2, b->size + extra));
    // Kept in a separate variable: if it fails, the old block is still valid and stays in
    // `b->data` for the finalizer to free.
    void* grown = std::realloc(b->data, capacity);
    if (!grown) luaL_error(L, "pb.encode: not enough memory");
    b->data = static_cast<unsigned char*>(grown);
    b->capacity = capacity;
}

// The number of bytes `PutVarintAt` writes for `v`: 127 takes 1, 128 and 300 take 2, and the
// largest 64-bit value takes 10.
size_t VarintSize(std::uint64_t v) {
    size_t n = 1;
    while (v >= 0x80) v >>= 7, ++n;
    return n;
}

// Does no bounds check; the caller must have reserved `VarintSize(v)` bytes. 300 is written as AC
// 02.
void PutVarintAt(unsigned char* out, std::uint64_t v) {
    while (v >= 0x80) {
        *out++ = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    *out = static_cast<unsigned char>(v);
}

void PutVarint(lua_State* L, Buffer* b, std::uint64_t v) {
    // Ten bytes are the most a 64-bit varint can take.
    Reserve(L, b, 10);
    PutVarintAt(b->data + b->size, v);
    b->size += VarintSize(v);
}

void PutFixed(lua_State* L, Buffer* b, std::uint64_t v, int bytes) {
    // Eight covers both widths in use, 4 and 8.
    Reserve(L, b, 8);
    for (int i = 0; i < bytes; ++i) b->data[b->size++] = static_cast<unsigned char>(v >> (8 * i));
}

void PutTag(lua_State* L, Buffer* b, std::uint32_t number, int wire) {
    PutVarint(L, b, (static_cast<std::uint64_t>(number) << 3) | static_cast<std::uint64_t>(wire));
}

// Puts the length of everything written since `start` in front of it.
void PrefixLength(lua_State* L, Buffer* b, size_t start) {
    size_t length = b->size - start;
    size_t prefix = VarintSize(length);
    Reserve(L, b, prefix);
    // The ranges overlap whenever the content is longer than the prefix, hence not memcpy.
    std::memmove(b->data + start + prefix, b->data + start, length);
    PutVarintAt(b->data + start, length);
    b->size += prefix;
}

[[noreturn]] void BadValue(lua_State* L, const Message* message, const Field& field, const char* what) {
    luaL_error(L, "pb.encode: field '%s' of '%s': %s", field.name.c_str(), message->name.c_str(), what);
    std::abort();  // not reached
}

lua_Integer CheckInteger(lua_State* L, int index, const Message* message, const Field& field, lua_Integer low,
                         lua_Integer high) {
    int isInteger = 0;
    // The type test rejects numeric strings such as "5", which Lua would otherwise convert. A
    // float with an integral value (3.0) is accepted, 3.5 is not.
    lua_Integer v = lua_type(L, index) == LUA_TNUMBER ? lua_tointegerx(L, index, &isInteger) : 0;
    if (!isInteger) BadValue(L, message, field, "integer expected");
    if (v < low || v > high) BadValue(L, message, field, "integer out of range");
    return v;
}

void EncodeMessage(lua_State* L, Buffer* b, const Message* message, int table, int depth);

// Writes the value at stack index `index` (without tag) for the scalar and string types.
void EncodeScalar(lua_State* L, Buffer* b, const Message* message, const Field& field, int index) {
    constexpr lua_Integer kMin = LUA_MININTEGER, kMax = LUA_MAXINTEGER;
    constexpr lua_Integer kI32Min = INT32_MIN, kI32Max = INT32_MAX, kU32Max = UINT32_MAX;
    switch (field.type) {
        case kInt32: case kEnum:
            // Sign-extended to 64 bits, so a negative value takes ten bytes.
            PutVarint(L, b, static_cast<std::uint64_t>(CheckInteger(L, index, message, field, kI32Min, kI32Max)));
            break;
        case kInt64: case kUint64:
            // Unsigned values above 2^63 - 1 are given as negative Lua integers, the form in which
            // decoding returns them.
            PutVarint(L, b, static_cast<std::uint64_t>(CheckInteger(L, index, message, field, kMin, kMax)));
            break;
        case kUint32: PutVarint(L, b, static_cast<std::uint64_t>(CheckInteger(L, index, message, field, 0, kU32Max))); break;
        case kSint32: {
            auto v = static_cast<std::int32_t>(CheckInteger(L, index, message, field, kI32Min, kI32Max));
            auto u = static_cast<std::uint32_t>(v);
            // Zigzag keeps small negative numbers short: -2 becomes 0xFFFFFFFC ^ 0xFFFFFFFF = 3,
            // and 2 becomes 4. The shift is done unsigned, where it is well defined for negative
            // input too.
            PutVarint(L, b, (u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u));
            break;
        }
        case kSint64: {
            lua_Integer v = CheckInteger(L, index, message, field, kMin, kMax);
            auto u = static_cast<std::uint64_t>(v);
            PutVarint(L, b, (u << 1) ^ (v < 0 ? ~std::uint64_t{0} : 0));
            break;
        }
        case kBool:
            if (lua_type(L, index) != LUA_TBOOLEAN) BadValue(L, message, field, "boolean expected");
            PutVarint(L, b, lua_toboolean(L, index) ? 1 : 0);
            break;
        case kFixed32: PutFixed(L, b, static_cast<std::uint64_t>(CheckInteger(L, index, message, field, 0, kU32Max)), 4); break;
        case kSfixed32:
            // The cast to 32 bits drops the sign extension, leaving the four bytes to be written.
            PutFixed(L, b, static_cast<std::uint32_t>(CheckInteger(L, index, message, field, kI32Min, kI32Max)), 4);
            break;
        case kFixed64: case kSfixed64:
            PutFixed(L, b, static_cast<std::uint64_t>(CheckInteger(L, index, message, field, kMin, kMax)), 8);
            break;
        case kFloat: case kDouble: {
            if (lua_type(L, index) != LUA_TNUMBER) BadValue(L, message, field, "number expected");
            double d = static_cast<double>(lua_tonumber(L, index));
            if (field.type == kFloat) {
                // Beyond the float range the value becomes an infinity (the conversion itself is undefined).
                float f = std::isfinite(d) && std::fabs(d) > FLT_MAX ? (d > 0 ? HUGE_VALF : -HUGE_VALF)
                                                                     : static_cast<float>(d);
                std::uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                PutFixed(L, b, bits, 4);
            } else {
                std::uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                PutFixed(L, b, bits, 8);
            }
            break;
        }
        case kString: case kBytes: {
            if (lua_type(L, index) != LUA_TSTRING) BadValue(L, message, field, "string expected");
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            PutVarint(L, b, length);
            Reserve(L, b, length);
            // The address is computed after `Reserve`, which may have moved the block.
            std::memcpy(b->data + b->size, text, length);
            b->size += length;
            break;
        }
        default: BadValue(L, message, field, "type not supported");
    }
}

// Writes one value of `field` (at stack index `index`) with its tag.
void EncodeValue(lua_State* L, Buffer* b, const Message* message, const Field& field, int index, int depth) {
    if (field.type == kMessage) {
        if (lua_type(L, index) != LUA_TTABLE) BadValue(L, message, field, "table expected");
        const Message* type = FieldMessage(L, field);
        PutTag(L, b, field.number, kLen);
        // Taken after the tag, so that only the nested message's bytes are counted in its length.
        size_t start = b->size;
        EncodeMessage(L, b, type, index, depth + 1);
        PrefixLength(L, b, start);
        return;
    }
    PutTag(L, b, field.number, ExpectedWire(field.type));
    EncodeScalar(L, b, message, field, index);
}

void EncodeMessage(lua_State* L, Buffer* b, const Message* message, int table, int depth) {
    if (depth > kMaxDepth) luaL_error(L, "pb.encode: messages nested too deeply (or a table contains itself)");
    luaL_checkstack(L, 8, "pb.encode: messages nested too deeply");
    // Turned absolute before the pushes below can shift it.
    table = lua_absindex(L, table);
    // Driven by the descriptor, not by the table: fields come out in number order, and table keys
    // that the type does not know are ignored.
    for (const Field& field : message->fields) {
        // Only nil means absent; false, 0 and empty strings are written.
        if (lua_getfield(L, table, field.name.c_str()) == LUA_TNIL) {
            lua_pop(L, 1);
            continue;
        }
        int value = lua_gettop(L);
        if (field.type == kGroup) BadValue(L, message, field, "groups are not supported");
        if (!field.repeated) {
            EncodeValue(L, b, message, field, value, depth);
        } else {
            if (lua_type(L, value) != LUA_TTABLE) BadValue(L, message, field, "table (array) expected");
            auto count = static_cast<lua_Integer>(lua_rawlen(L, value));
            bool packed = Packable(field.type);
            size_t start = 0;
            // An empty array writes no tag at all, so the field is absent when decoded again.
            if (packed && count > 0) {
                PutTag(L, b, field.number, kLen);
                start = b->size;
            }
            for (lua_Integer i = 1; i <= count; ++i) {
                // The raw length of a table with holes may reach past a nil, which has no
                // encoding.
                if (lua_rawgeti(L, value, i) == LUA_TNIL) BadValue(L, message, field, "nil in the array");
                // Packed elements share the single tag written above; strings and messages each
                // carry their own.
                if (packed) EncodeScalar(L, b, message, field, lua_gettop(L));
                else EncodeValue(L, b, message, field, lua_gettop(L), depth);
                lua_pop(L, 1);
            }
            if (packed && count > 0) PrefixLength(L, b, start);
        }
        lua_pop(L, 1);
    }
}

int PbEncode(lua_State* L) {
    const Message* message = CheckMessage(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
    auto* b = static_cast<Buffer*>(lua_newuserdatauv(L, sizeof(Buffer), 0));
    // Set before the metatable is attached, so the finalizer cannot see an uninitialised pointer.
    b->data = nullptr;
    b->size = b->capacity = 0;
    luaL_setmetatable(L, kBufferType);
    EncodeMessage(L, b, message, 2, 0);
    // May itself raise a memory error, in which case the finalizer still frees the block.
    lua_pushlstring(L, b->data ? reinterpret_cast<const char*>(b->data) : "", b->size);
    std::free(b->data);
    // Cleared so that the finalizer, which runs later, does not free the block a second time.
    b->data = nullptr;
    return 1;
}

void GetRegistryObject(lua_State* L) {
    // Leaves the registry userdata on the stack. There is one per Lua state, so opening the module
    // again sees the types already loaded.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kRegistryKey) != LUA_TNIL) return;
    lua_pop(L, 1);
    if (luaL_newmetatable(L, kRegistryType)) {
        lua_pushcfunction(L, CollectRegistry);
        lua_setfield(L, -2, "__gc");
    }
    void* memory = lua_newuserdatauv(L, sizeof(Registry), 0);
    // Constructed before the metatable is attached below, because the finalizer runs the
    // destructor.
    new (memory) Registry();
    lua_rotate(L, -2, 1);  // userdata below its metatable
    lua_setmetatable(L, -2);
    // One copy is consumed by the registry, which keeps the object alive; the other is the result.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRegistryKey);
}

}  // namespace

extern "C" ZK_NATIVE_EXPORT int luaopen_pb(lua_State* L) {
    // The metatable is pushed whether it is new or already there, so the pop below holds in both
    // cases; the finalizer is set only the first time.
    if (luaL_newmetatable(L, kBufferType)) {
        lua_pushcfunction(L, CollectBuffer);
        lua_setfield(L, -2, "__gc");
    }
    lua_pop(L, 1);

    const luaL_Reg functions[] = {
        {"load", PbLoad},
        {"encode", PbEncode},
        {"decode", PbDecode},
        {nullptr, nullptr},
    };
    luaL_newlibtable(L, functions);
    GetRegistryObject(L);
    // Pops the registry object and gives it to each function as its one upvalue, where
    // `GetRegistry` looks for it.
    luaL_setfuncs(L, functions, 1);
    return 1;
}
