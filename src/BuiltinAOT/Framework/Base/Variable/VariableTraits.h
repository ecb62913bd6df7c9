/*
 * Compile-time policy behind VariableOf<T>: the holder calls Default when it is built or cleared,
 * FromAny and ToAny when a value crosses into or out of std::any, and Text for display. The
 * primary template serves the value types, and some of its members are specialised one by one;
 * types that can be none have a whole specialisation of their own. FromAny either returns a
 * finished value or throws before the holder assigns it, which is why a failed SetValue changes
 * nothing. A none value leaves ToAny as an empty std::any, which FromAny reads back as none.
 */
#pragma once
// What a variable needs to know of its value type T: the simple name, the default, the text form and the
// conversions to and from a dynamically typed value (std::any).
//
// Value types (the default) take exactly T in FromAny. The reference types accept "none" (an empty std::any
// or a nullptr) and these forms:
//   std::optional<std::string>            std::string, std::optional<std::string>, const char*
//   std::shared_ptr<std::vector<X>>       that shared pointer
//   Engine::Ref<X> (X an engine object)   Ref, std::shared_ptr or plain pointer of X or of Engine::Object
//                                         (an object that is not an X is a mismatch)
//   Engine::TransformRef                  TransformRef, Engine::Transform*
//   std::shared_ptr<Engine::Assembly>     that shared pointer
//   std::any (the universal object)       anything at all
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "BuiltinAOT/Framework/Base/DateTime.h"
#include "BuiltinAOT/Framework/Base/Decimal.h"
#include "BuiltinAOT/Framework/Base/InvalidCastException.h"
#include "BuiltinAOT/Framework/Base/TypeName.h"
#include "Engine/Assembly.h"
#include "Engine/Color32.h"
#include "Engine/Format.h"
#include "Engine/MathTypes.h"
#include "Engine/Object.h"
#include "Engine/TransformRef.h"

namespace ZK::FW {

namespace detail {
bool IsNoValue(const std::any& value);
// Several FromAny bodies end in this call with no return after it; [[noreturn]] tells the compiler
// that control does not come back.
[[noreturn]] void ThrowVariableCast(const std::any& value, const std::string& target);
[[noreturn]] void ThrowVariableMissing(const std::string& target);
std::string Utf16UnitText(char16_t unit);
std::string ObjectText(const Engine::Object* object);
std::string AnyText(const std::any& value);
}  // namespace detail

// Value types: exactly T, never none.
template <class T>
struct VariableTraits {
    static std::string Name() { return TypeName::NameOf(std::type_index(typeid(T))); }
    static T Default() { return T{}; }
    static std::any ToAny(const T& value) { return value; }
    // No numeric conversion takes place: an int32_t 5 offered to a float variable throws the cast
    // exception, although C++ itself would convert it.
    static T FromAny(const std::any& value) {
        // Tested before the cast, because any_cast would also fail on an empty std::any and report
        // a type mismatch instead of a missing value.
        if (detail::IsNoValue(value)) detail::ThrowVariableMissing(Name());
        if (const T* v = std::any_cast<T>(&value)) return *v;
        detail::ThrowVariableCast(value, Name());
    }
    static std::string Text(const T& value) {
        // A plain char is kept out of the number branch and, having no ToString(), ends at the
        // type name. char16_t would pass this test, but its own specialisation below replaces the
        // whole function.
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, char>) {
            // The 8-bit integers are character types in C++, so they are widened first: a uint8_t
            // of 65 is passed on as the int 65. bool is left out because the cast would turn true
            // into 1.
            if constexpr (sizeof(T) < sizeof(int) && !std::is_same_v<T, bool>)
                return Engine::ToString(static_cast<int>(value));
            else
                return Engine::ToString(value);
        } else if constexpr (requires { value.ToString(); }) {
            return value.ToString();
        } else {
            // Last resort for a type with no text form known here: its type name stands in for the
            // value.
            return TypeName::FullNameOf(std::type_index(typeid(T)));
        }
    }
};

// The simple names of the value types of the family.
#define ZK_FW_VALUE_NAME(T, text)                                                 \
    template <>                                                                   \
    inline std::string VariableTraits<T>::Name() {                                \
        return text;                                                              \
    }
// Only Name() is replaced for these types; their other members still come from the primary
// template unless specialised further down. An explicit specialisation has to be declared before
// its first use, so a new value type belongs in this list. The macro marks each one inline because
// the header is included by several source files.
ZK_FW_VALUE_NAME(bool, "Boolean")
ZK_FW_VALUE_NAME(uint8_t, "Byte")
ZK_FW_VALUE_NAME(int8_t, "SByte")
ZK_FW_VALUE_NAME(char16_t, "Char")
ZK_FW_VALUE_NAME(int16_t, "Int16")
ZK_FW_VALUE_NAME(uint16_t, "UInt16")
ZK_FW_VALUE_NAME(int32_t, "Int32")
ZK_FW_VALUE_NAME(uint32_t, "UInt32")
ZK_FW_VALUE_NAME(int64_t, "Int64")
ZK_FW_VALUE_NAME(uint64_t, "UInt64")
ZK_FW_VALUE_NAME(float, "Single")
ZK_FW_VALUE_NAME(double, "Double")
ZK_FW_VALUE_NAME(Decimal, "Decimal")
ZK_FW_VALUE_NAME(DateTime, "DateTime")
ZK_FW_VALUE_NAME(Engine::Color, "Color")
ZK_FW_VALUE_NAME(Engine::Color32, "Color32")
ZK_FW_VALUE_NAME(Engine::Vector2, "Vector2")
ZK_FW_VALUE_NAME(Engine::Vector3, "Vector3")
ZK_FW_VALUE_NAME(Engine::Vector4, "Vector4")
ZK_FW_VALUE_NAME(Engine::Quaternion, "Quaternion")
ZK_FW_VALUE_NAME(Engine::Rect, "Rect")
#undef ZK_FW_VALUE_NAME

// The defaults that differ from the engine types' own: every channel and component 0.
template <>
inline Engine::Color VariableTraits<Engine::Color>::Default() {
    // Alpha is 0 as well, so a cleared colour is fully transparent, not opaque black.
    return Engine::Color{0, 0, 0, 0};
}
template <>
inline Engine::Quaternion VariableTraits<Engine::Quaternion>::Default() {
    // This is not the identity rotation, which has w = 1; a reader cannot use a freshly cleared
    // variable as "no rotation".
    return Engine::Quaternion{0, 0, 0, 0};
}

template <>
inline std::string VariableTraits<char16_t>::Text(const char16_t& value) {
    return detail::Utf16UnitText(value);
}
template <>
inline std::string VariableTraits<Engine::Color>::Text(const Engine::Color& c) {
    return Engine::Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", c.r, c.g, c.b, c.a);
}
template <>
inline std::string VariableTraits<Engine::Color32>::Text(const Engine::Color32& c) {
    // The channels are converted to int so that they are formatted as numbers, for the same reason
    // as the small integers in the general Text.
    return Engine::Format("RGBA({0}, {1}, {2}, {3})", int(c.r), int(c.g), int(c.b), int(c.a));
}
template <>
inline std::string VariableTraits<Engine::Vector2>::Text(const Engine::Vector2& v) {
    return Engine::Format("({0:F2}, {1:F2})", v.x, v.y);
}
template <>
inline std::string VariableTraits<Engine::Vector3>::Text(const Engine::Vector3& v) {
    return Engine::Format("({0:F2}, {1:F2}, {2:F2})", v.x, v.y, v.z);
}
template <>
inline std::string VariableTraits<Engine::Vector4>::Text(const Engine::Vector4& v) {
    return Engine::Format("({0:F2}, {1:F2}, {2:F2}, {3:F2})", v.x, v.y, v.z, v.w);
}
template <>
inline std::string VariableTraits<Engine::Quaternion>::Text(const Engine::Quaternion& q) {
    return Engine::Format("({0:F5}, {1:F5}, {2:F5}, {3:F5})", q.x, q.y, q.z, q.w);
}
template <>
inline std::string VariableTraits<Engine::Rect>::Text(const Engine::Rect& r) {
    return Engine::Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", r.x, r.y, r.width, r.height);
}

// Text: none by default.
template <>
struct VariableTraits<std::optional<std::string>> {
    using T = std::optional<std::string>;
    static std::string Name() { return "String"; }
    static T Default() { return std::nullopt; }
    // The optional is unwrapped: a reader of GetValue() has to cast to std::string, since a cast
    // to std::optional<std::string> fails.
    static std::any ToAny(const T& value) { return value ? std::any(*value) : std::any(); }
    static T FromAny(const std::any& value) {
        if (detail::IsNoValue(value)) return std::nullopt;
        if (auto* s = std::any_cast<std::string>(&value)) return *s;
        // An empty optional inside a filled std::any is accepted too and means none.
        if (auto* o = std::any_cast<T>(&value)) return *o;
        // A string literal put into a std::any is stored as const char*, so SetValue("abc")
        // arrives here. A null pointer means none, because building a std::string from it is
        // undefined. A non-const char* is a different type and throws.
        if (auto* c = std::any_cast<const char*>(&value)) return *c ? T(std::string(*c)) : std::nullopt;
        detail::ThrowVariableCast(value, Name());
    }
    static std::string Text(const T& value) { return value ? *value : "<Null>"; }
};

// Arrays, shared by reference: none by default.
template <class E>
struct VariableTraits<std::shared_ptr<std::vector<E>>> {
    using T = std::shared_ptr<std::vector<E>>;
    // Built from the element's name, so a vector of int32_t is "Int32[]" and a vector of such
    // arrays is "Int32[][]".
    static std::string Name() { return VariableTraits<E>::Name() + "[]"; }
    static T Default() { return nullptr; }
    // A null pointer must not be wrapped: the std::any would then count as filled, and IsNoValue
    // would not recognise it as none.
    static std::any ToAny(const T& value) { return value ? std::any(value) : std::any(); }
    static T FromAny(const std::any& value) {
        if (detail::IsNoValue(value)) return nullptr;
        // Only the pointer is copied, so the variable and the caller see each other's changes to
        // the elements.
        if (auto* p = std::any_cast<T>(&value)) return *p;
        detail::ThrowVariableCast(value, Name());
    }
    static std::string Text(const T& value) { return value ? Name() : "<Null>"; }
};

// Engine objects, held without ownership: a destroyed object reads as none.
template <class X>
struct VariableTraits<Engine::Ref<X>> {
    using T = Engine::Ref<X>;
    static std::string Name() { return TypeName::NameOf(std::type_index(typeid(X))); }
    static T Default() { return nullptr; }
    static std::any ToAny(const T& value) { return value ? std::any(value) : std::any(); }
    // The forms naming X itself are tried first and need no run-time check. The forms naming
    // Engine::Object are reduced to a plain pointer and then checked. A Ref, shared or plain
    // pointer whose static type is a class derived from X matches none of them and throws, so
    // callers convert it to X or Engine::Object first.
    static T FromAny(const std::any& value) {
        if (detail::IsNoValue(value)) return nullptr;
        if (auto* r = std::any_cast<Engine::Ref<X>>(&value)) return *r;
        if (auto* s = std::any_cast<std::shared_ptr<X>>(&value)) return T(*s);
        if (auto* p = std::any_cast<X*>(&value)) return T(*p);
        Engine::Object* object = nullptr;
        if (auto* r = std::any_cast<Engine::Ref<Engine::Object>>(&value))
            object = r->Get();
        else if (auto* s = std::any_cast<std::shared_ptr<Engine::Object>>(&value))
            object = s->get();
        else if (auto* p = std::any_cast<Engine::Object*>(&value))
            object = *p;
        else
            detail::ThrowVariableCast(value, Name());
        // A null Engine::Object pointer means none. Without this line the dynamic_cast would give
        // null as well and the value would be reported as a mismatch.
        if (!object) return nullptr;
        // Accepts the object if its real class is X or derives from X.
        if (X* x = dynamic_cast<X*>(object)) return T(x);
        detail::ThrowVariableCast(value, Name());
    }
    static std::string Text(const T& value) {
        // Get() is read once, so the test and the text use the same pointer.
        X* object = value.Get();
        return object ? detail::ObjectText(object) : "<Null>";
    }
};

template <>
struct VariableTraits<Engine::TransformRef> {
    using T = Engine::TransformRef;
    static std::string Name() { return "Transform"; }
    static T Default() { return nullptr; }
    static std::any ToAny(const T& value) { return value ? std::any(value) : std::any(); }
    // Unlike the engine object traits, this takes no Engine::Object form and does no dynamic_cast:
    // an Engine::Object pointer throws even if a transform is meant.
    static T FromAny(const std::any& value) {
        if (detail::IsNoValue(value)) return nullptr;
        if (auto* r = std::any_cast<T>(&value)) return *r;
        if (auto* p = std::any_cast<Engine::Transform*>(&value)) return T(*p);
        detail::ThrowVariableCast(value, Name());
    }
    static std::string Text(const T& value) {
        Engine::Transform* t = value.Get();
        // The name comes from the scene object the transform belongs to: for one named Player the
        // text is "Player (Engine.Transform)".
        return t ? t->GetSceneObject().Name() + " (Engine.Transform)" : "<Null>";
    }
};

template <>
struct VariableTraits<std::shared_ptr<Engine::Assembly>> {
    using T = std::shared_ptr<Engine::Assembly>;
    static std::string Name() { return "Assembly"; }
    static T Default() { return nullptr; }
    // Null becomes an empty std::any here too, so that it reads back as none.
    static std::any ToAny(const T& value) { return value ? std::any(value) : std::any(); }
    static T FromAny(const std::any& value) {
        if (detail::IsNoValue(value)) return nullptr;
        if (auto* p = std::any_cast<T>(&value)) return *p;
        detail::ThrowVariableCast(value, Name());
    }
    static std::string Text(const T& value) { return value ? value->ToString() : "<Null>"; }
};

// The universal object: any value at all, none by default.
template <>
struct VariableTraits<std::any> {
    using T = std::any;
    static std::string Name() { return "Object"; }
    static T Default() { return {}; }
    // Copying a std::any copies its content and does not nest it, so the caller gets the stored
    // type directly.
    static std::any ToAny(const T& value) { return value; }
    // A nullptr is stored as an empty std::any, giving "none" a single form. A null pointer of
    // another type is kept as a value, and its type survives.
    static T FromAny(const std::any& value) { return detail::IsNoValue(value) ? std::any() : value; }
    static std::string Text(const T& value) { return detail::AnyText(value); }
};

}  // namespace ZK::FW
