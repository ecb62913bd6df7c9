/*
 * Turns bridge values into the forms that Java calls and logs need: descriptors, checked typed
 * reads and readable text. Each JavaValue carries a kind beside its stored data, and the typed
 * reads compare that kind before they touch the variant, so a mismatch ends in a JavaException
 * instead of a conversion. A null reference keeps its kind but stores nothing, which is why the
 * reference reads, Signature and ToString test for null before they open the storage. The two list
 * functions build on the single-value ones, joining texts for logs and descriptors for a call's
 * signature.
 */
#include "Engine/JavaValue.h"

#include <fmt/format.h>

#include "Engine/JavaRuntime.h"

namespace Engine {

const char* ToString(JavaType type) {
    switch (type) {
        case JavaType::Void:
            return "void";
        case JavaType::Boolean:
            return "boolean";
        case JavaType::Int:
            return "int";
        case JavaType::Long:
            return "long";
        case JavaType::LongArray:
            return "long[]";
        case JavaType::String:
            return "String";
        case JavaType::ByteArray:
            return "byte[]";
        case JavaType::Object:
            return "Object";
    }
    return "?";
}

const char* Descriptor(JavaType type) {
    switch (type) {
        case JavaType::Void:
            return "V";
        case JavaType::Boolean:
            return "Z";
        case JavaType::Int:
            return "I";
        case JavaType::Long:
            return "J";
        case JavaType::LongArray:
            return "[J";
        case JavaType::String:
            return "Ljava/lang/String;";
        case JavaType::ByteArray:
            return "[B";
        case JavaType::Object:
            return "Ljava/lang/Object;";
    }
    return "?";
}

bool IsReference(JavaType type) {
    return type == JavaType::LongArray || type == JavaType::String || type == JavaType::ByteArray ||
           type == JavaType::Object;
}

// Only dots change, so a nested class keeps its dollar sign: com.a.B$C becomes Lcom/a/B$C;.
std::string ClassDescriptor(std::string_view className) {
    std::string out = "L";
    for (char c : className) out += c == '.' ? '/' : c;
    out += ';';
    return out;
}

// A null pointer is stored as an empty value, not as an empty shared_ptr, because IsNull looks
// only for the empty alternative. Otherwise Signature and ToString would take it for a live object
// and dereference null.
JavaValue JavaValue::Object(std::shared_ptr<JavaInstance> object) {
    if (!object) return Null(JavaType::Object);
    return {JavaType::Object, std::move(object)};
}

// Uses the object's runtime class, so an instance of com.a.B yields Lcom/a/B; even where a
// parameter is declared as a super class.
std::string JavaValue::Signature() const {
    if (m_Type == JavaType::Object && !IsNull()) return ClassDescriptor(AsObject()->Class().Name());
    return Descriptor(m_Type);
}

namespace {
[[noreturn]] void WrongKind(JavaType have, const char* want) {
    throw JavaException(fmt::format("java.lang.ClassCastException: a {} value read as {}", ToString(have), want));
}
}  // namespace

bool JavaValue::AsBool() const {
    if (m_Type != JavaType::Boolean) WrongKind(m_Type, "boolean");
    return std::get<bool>(m_Value);
}

int32_t JavaValue::AsInt() const {
    if (m_Type != JavaType::Int) WrongKind(m_Type, "int");
    return std::get<int32_t>(m_Value);
}

int64_t JavaValue::AsLong() const {
    if (m_Type != JavaType::Long) WrongKind(m_Type, "long");
    return std::get<int64_t>(m_Value);
}

// The kind is checked before null, so a null String read as long[] still throws. The empty vector
// is static because the result is a reference and must outlive the call; the other reference reads
// follow the same pattern.
const std::vector<int64_t>& JavaValue::AsLongArray() const {
    static const std::vector<int64_t> none;
    if (m_Type != JavaType::LongArray) WrongKind(m_Type, "long[]");
    return IsNull() ? none : std::get<std::vector<int64_t>>(m_Value);
}

const std::string& JavaValue::AsString() const {
    static const std::string none;
    if (m_Type != JavaType::String) WrongKind(m_Type, "String");
    return IsNull() ? none : std::get<std::string>(m_Value);
}

const std::vector<uint8_t>& JavaValue::AsBytes() const {
    static const std::vector<uint8_t> none;
    if (m_Type != JavaType::ByteArray) WrongKind(m_Type, "byte[]");
    return IsNull() ? none : std::get<std::vector<uint8_t>>(m_Value);
}

const std::shared_ptr<JavaInstance>& JavaValue::AsObject() const {
    static const std::shared_ptr<JavaInstance> none;
    if (m_Type != JavaType::Object) WrongKind(m_Type, "Object");
    return IsNull() ? none : std::get<std::shared_ptr<JavaInstance>>(m_Value);
}

namespace {
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20)
                    out += fmt::format("\\u{:04x}", c);
                else
                    out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
}  // namespace

std::string JavaValue::ToString() const {
    // Must come first: it keeps a null String, printed as null, apart from an empty one, printed
    // as two quotes.
    if (IsNull()) return "null";
    switch (m_Type) {
        case JavaType::Void:
            return "void";
        case JavaType::Boolean:
            return AsBool() ? "true" : "false";
        case JavaType::Int:
            return std::to_string(AsInt());
        case JavaType::Long:
            return std::to_string(AsLong()) + "L";
        case JavaType::LongArray: {
            std::string out = "[";
            const auto& values = AsLongArray();
            for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]) + "L";
            return out + "]";
        }
        case JavaType::String:
            return Quote(AsString());
        case JavaType::ByteArray:
            return fmt::format("byte[{}]", AsBytes().size());
        case JavaType::Object:
            return fmt::format("<{}#{}>", AsObject()->Class().Name(), AsObject()->Id());
    }
    return "?";
}

std::string ToString(const std::vector<JavaValue>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += values[i].ToString();
    }
    return out;
}

// The result is known only by its kind, so an object result reads as Ljava/lang/Object;. An int
// and a String with a void result give (ILjava/lang/String;)V.
std::string MethodSignature(const std::vector<JavaValue>& args, JavaType result) {
    std::string out = "(";
    for (const auto& a : args) out += a.Signature();
    return out + ")" + Descriptor(result);
}

}  // namespace Engine
