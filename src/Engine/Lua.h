#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

struct lua_State;

namespace Engine {

// A simple Lua value: nil, boolean, integer, number (float) or text (any bytes).
using LuaValue = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string>;

// A Lua error raised into C++: the message is the Lua error message (the error object when it is a text or a
// number, a description of it otherwise).
class LuaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LuaFunction;

namespace LuaDetail {
struct Life;
}

// Owns one Lua 5.4 state with the standard libraries open. Main-thread only, like everything that touches the
// state; Lua errors never unwind through C++ frames (every call into Lua is protected) and come out as
// LuaException. Closing the state (the destructor) ends every LuaFunction taken from it: calling one then
// throws LuaException, releasing one does nothing.
class LuaState {
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Runs a chunk of Lua source text. `chunkName` follows Lua's convention: "=name" is shown as is,
    // "@file" as a file name, anything else as [string "..."]. Precompiled (binary) chunks are refused.
    void DoString(std::string_view code, const std::string& chunkName = "=(string)");
    // Runs a Lua source file.
    void DoFile(const std::filesystem::path& path);

    // Globals of simple kinds. A global of another kind (table, function, userdata, thread) reads as nil.
    LuaValue GetGlobal(const std::string& name);
    void SetGlobal(const std::string& name, const LuaValue& value);

    // A reference to the global function `name`; throws LuaException when it is not a function.
    LuaFunction GetFunction(const std::string& name);

    lua_State* Raw() const { return m_L; }
    // The LuaState that owns `L` (or one of its coroutines), or nullptr for a state not made by LuaState.
    static LuaState* From(lua_State* L);

private:
    friend class LuaFunction;
    lua_State* m_L = nullptr;
    std::shared_ptr<LuaDetail::Life> m_Life;
};

// A reference to a Lua function, kept in the state's registry. Copies share the reference, which is released
// when the last copy goes. An empty LuaFunction (default-constructed) throws when called.
class LuaFunction {
public:
    LuaFunction() = default;
    // References the function at stack index `index` of `L`, a LuaState's state or one of its coroutines
    // (as handed to a lua_CFunction). Throws LuaException when the value is not a function or `L` does not
    // belong to a LuaState; inside a lua_CFunction check the argument first (luaL_checktype), since a C++
    // exception must not cross Lua's frames.
    LuaFunction(lua_State* L, int index);

    explicit operator bool() const { return m_Ref != nullptr; }

    // Calls the function with nil (nullptr), bool, integer, floating-point and text arguments (or LuaValues)
    // and gives its first result (nil when it returns nothing; nil for a result of another kind).
    template <typename... Args>
    LuaValue Call(const Args&... args) const {
        LuaValue values[] = {LuaValue(nullptr), ToValue(args)...};
        return CallWith(values + 1, sizeof...(Args));
    }

    LuaValue CallWith(const LuaValue* args, std::size_t count) const;

private:
    friend class LuaState;
    struct Ref;

    template <typename T>
    static LuaValue ToValue(const T& v) {
        if constexpr (std::is_same_v<T, LuaValue>) {
            return v;
        } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return LuaValue(nullptr);
        } else if constexpr (std::is_same_v<T, bool>) {
            return LuaValue(v);
        } else if constexpr (std::is_integral_v<T>) {
            return LuaValue(static_cast<std::int64_t>(v));
        } else if constexpr (std::is_floating_point_v<T>) {
            return LuaValue(static_cast<double>(v));
        } else {
            static_assert(std::is_convertible_v<const T&, std::string_view>,
                          "Lua arguments are nil, bool, integers, numbers or text");
            return LuaValue(std::string(std::string_view(v)));
        }
    }

    std::shared_ptr<Ref> m_Ref;
};

}  // namespace Engine
