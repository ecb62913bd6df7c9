#pragma once
// Values that cross the Java bridge: the argument and result kinds, their JNI type descriptors, and the
// exception that a failing Java call raises.
//
// Argument kinds: int (int32_t), boolean (bool), long (int64_t), long[] (std::vector<int64_t>), String
// (std::string, const char*, std::string_view, or std::optional<std::string> where nullopt is a null String),
// and Java objects (Engine::JavaObject; nullptr is a null object).
// Result kinds: void, bool, int32_t, int64_t, String, byte[] and JavaObject. A null String or byte[] reads as
// "" or an empty vector when asked for as std::string / std::vector<uint8_t>, and as std::nullopt when asked
// for as std::optional<...>; a null object reads as a JavaObject whose IsNull() is true.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Engine {

class JavaInstance;

// Raised by a Java call that fails: an unknown class, a missing method or field (a wrong argument type is a
// missing method), or an exception thrown on the Java side. The message reads like Java's, e.g.
// "java.lang.NoSuchMethodError: no non-static method with name='x' signature='(I)V' in class Lcom/a/B;".
class JavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class JavaType : uint8_t { Void, Boolean, Int, Long, LongArray, String, ByteArray, Object };

// "void", "boolean", "int", "long", "long[]", "String", "byte[]", "Object".
const char* ToString(JavaType type);
// The JNI descriptor of a kind: "V", "Z", "I", "J", "[J", "Ljava/lang/String;", "[B", "Ljava/lang/Object;".
const char* Descriptor(JavaType type);
bool IsReference(JavaType type);
// "com.a.B" -> "Lcom/a/B;"
std::string ClassDescriptor(std::string_view className);

// One argument or result.
class JavaValue {
public:
    using Storage = std::variant<std::monostate, bool, int32_t, int64_t, std::vector<int64_t>, std::string,
                                 std::vector<uint8_t>, std::shared_ptr<JavaInstance>>;

    JavaValue() = default;  // void
    static JavaValue Boolean(bool v) { return {JavaType::Boolean, v}; }
    static JavaValue Int(int32_t v) { return {JavaType::Int, v}; }
    static JavaValue Long(int64_t v) { return {JavaType::Long, v}; }
    static JavaValue LongArray(std::vector<int64_t> v) { return {JavaType::LongArray, std::move(v)}; }
    static JavaValue String(std::string v) { return {JavaType::String, std::move(v)}; }
    static JavaValue Bytes(std::vector<uint8_t> v) { return {JavaType::ByteArray, std::move(v)}; }
    // A reference (String, array or object) that is null.
    static JavaValue Null(JavaType type) { return {type, std::monostate{}}; }
    // An object; a null pointer gives a null object.
    static JavaValue Object(std::shared_ptr<JavaInstance> object);

    JavaType Type() const { return m_Type; }
    bool IsNull() const { return IsReference(m_Type) && std::holds_alternative<std::monostate>(m_Value); }
    // The descriptor of this value as an argument: an object's own class ("Lcom/a/B;"), "Ljava/lang/Object;"
    // for a null object.
    std::string Signature() const;

    // Typed reads; a read of another kind throws JavaException. Reads of a null reference give the empty value.
    bool AsBool() const;
    int32_t AsInt() const;
    int64_t AsLong() const;
    const std::vector<int64_t>& AsLongArray() const;
    const std::string& AsString() const;
    const std::vector<uint8_t>& AsBytes() const;
    const std::shared_ptr<JavaInstance>& AsObject() const;

    // For logs and tests: 3, 5000L, true, "text" (escaped), [1L, 2L], byte[4], null, <com.a.B#7>.
    std::string ToString() const;

private:
    JavaValue(JavaType type, Storage value) : m_Type(type), m_Value(std::move(value)) {}
    JavaType m_Type = JavaType::Void;
    Storage m_Value;
};

// Texts of a list of values, separated by ", ".
std::string ToString(const std::vector<JavaValue>& values);
// "(" + the arguments' descriptors + ")" + the result's descriptor.
std::string MethodSignature(const std::vector<JavaValue>& args, JavaType result);

}  // namespace Engine
