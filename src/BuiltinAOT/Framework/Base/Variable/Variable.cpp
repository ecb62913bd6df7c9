/*
 * Non-template helpers for the variable value traits: the test for a missing value, the exceptions
 * for a failed assignment, and the text forms. The traits ask IsNoValue before they try a cast, so
 * a missing value and a value of the wrong type stay two separate failures. The functions keep no
 * state.
 */
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

#include <cstdint>
#include <memory>

#include "Engine/Object.h"

namespace ZK::FW::detail {

bool IsNoValue(const std::any& value) { return !value.has_value() || value.type() == typeid(std::nullptr_t); }

void ThrowVariableCast(const std::any& value, const std::string& target) {
    throw InvalidCastException("Specified cast is not valid: a value of type " +
                               TypeName::FullNameOf(std::type_index(value.type())) + " is not a " + target + ".");
}

void ThrowVariableMissing(const std::string& target) {
    throw Engine::NullReferenceException("A variable of type " + target + " cannot hold no value.");
}

std::string Utf16UnitText(char16_t unit) {
    uint32_t c = unit;
    // U+FFFD then takes the three-byte branch below and comes out as EF BF BD.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate has no text of its own
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // Three UTF-8 bytes carry 4, 6 and 6 bits of the unit: 0x20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

std::string ObjectText(const Engine::Object* object) { return object->ToString(); }

// any_cast matches the stored type exactly and converts neither to a base class nor to a wider
// number. A Ref to a class derived from Engine::Object, or a uint8_t, therefore reaches the last
// line and shows its type name instead of its value.
std::string AnyText(const std::any& value) {
    if (IsNoValue(value)) return "<Null>";
    if (auto* s = std::any_cast<std::string>(&value)) return *s;
    if (auto* o = std::any_cast<std::shared_ptr<Engine::Object>>(&value)) return *o ? (*o)->ToString() : "<Null>";
    if (auto* r = std::any_cast<Engine::Ref<Engine::Object>>(&value)) return r->Get() ? r->Get()->ToString() : "<Null>";
    if (auto* a = std::any_cast<std::shared_ptr<Engine::Assembly>>(&value)) return *a ? (*a)->ToString() : "<Null>";
    if (auto* b = std::any_cast<bool>(&value)) return Engine::ToString(*b);
    if (auto* i = std::any_cast<int32_t>(&value)) return Engine::ToString(*i);
    if (auto* l = std::any_cast<int64_t>(&value)) return Engine::ToString(*l);
    if (auto* f = std::any_cast<float>(&value)) return Engine::ToString(*f);
    if (auto* d = std::any_cast<double>(&value)) return Engine::ToString(*d);
    return TypeName::FullNameOf(std::type_index(value.type()));
}

}  // namespace ZK::FW::detail
