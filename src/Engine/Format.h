#pragma once

// Locale-independent text formatting with the rules game code expects of its runtime: composite formats
// ("{0}", "{1,-8}", "{2:F2}"), standard and custom numeric format specifiers, and default texts for
// numbers and booleans. The output never depends on the process locale: '.' is the decimal separator,
// ',' the group separator, and numbers are converted with std::to_chars.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace Engine {

// Thrown for a malformed composite format, a placeholder index outside the argument list, or a numeric
// format specifier that does not apply to the argument.
class FormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a FormatArg holds; numeric format specifiers apply to every kind but Bool and Text.
enum class FormatArgKind : std::uint8_t { Bool, Signed, Unsigned, Float, Double, Text };

namespace FormatDetail {
template <class T>
concept CharacterType = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
                        std::same_as<T, char16_t> || std::same_as<T, char32_t>;
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !CharacterType<T>;
template <class T>
concept HasToString = !std::is_enum_v<T> && requires(const T& value) {
    { value.ToString() } -> std::convertible_to<std::string>;
};
} // namespace FormatDetail

// One argument of a composite format. Implicitly built from bool, char (a one-character text), any integer
// type, float, double, texts, nullptr (the empty text), enums (their underlying integer) and any type with
// a `std::string ToString() const` member (its text, kept by the argument).
// A FormatArg built from a text refers to it: the text must outlive the argument.
class FormatArg {
public:
    template <std::same_as<bool> T>
    FormatArg(T value) noexcept : kind_(FormatArgKind::Bool), bool_(value) {}
    FormatArg(char value) noexcept : kind_(FormatArgKind::Text), store_(TextStore::Char), char_(value) {}
    template <FormatDetail::Integer T>
    FormatArg(T value) noexcept : width_(static_cast<std::uint8_t>(sizeof(T))) {
        if constexpr (std::is_signed_v<T>) {
            kind_ = FormatArgKind::Signed;
            signed_ = value;
        } else {
            kind_ = FormatArgKind::Unsigned;
            unsigned_ = value;
        }
    }
    template <class T>
        requires std::is_enum_v<T>
    FormatArg(T value) noexcept : width_(static_cast<std::uint8_t>(sizeof(T))) {
        using U = std::underlying_type_t<T>;
        if constexpr (std::is_signed_v<U>) {
            kind_ = FormatArgKind::Signed;
            signed_ = static_cast<std::int64_t>(value);
        } else {
            kind_ = FormatArgKind::Unsigned;
            unsigned_ = static_cast<std::uint64_t>(value);
        }
    }
    FormatArg(float value) noexcept : kind_(FormatArgKind::Float), float_(value) {}
    FormatArg(double value) noexcept : kind_(FormatArgKind::Double), double_(value) {}
    FormatArg(const char* text) noexcept : FormatArg(text ? std::string_view(text) : std::string_view()) {}
    FormatArg(std::string_view text) noexcept : kind_(FormatArgKind::Text), text_(text) {}
    FormatArg(const std::string& text) noexcept : FormatArg(std::string_view(text)) {}
    FormatArg(std::nullptr_t) noexcept : kind_(FormatArgKind::Text) {}
    template <FormatDetail::HasToString T>
    FormatArg(const T& value) : kind_(FormatArgKind::Text), store_(TextStore::Owned), owned_(value.ToString()) {}

    FormatArgKind Kind() const noexcept { return kind_; }
    bool BoolValue() const noexcept { return bool_; }
    std::int64_t SignedValue() const noexcept { return signed_; }
    std::uint64_t UnsignedValue() const noexcept { return unsigned_; }
    float FloatValue() const noexcept { return float_; }
    double DoubleValue() const noexcept { return double_; }
    // Size in bytes of the integer type the argument came from (hexadecimal output of negative values).
    int IntegerBytes() const noexcept { return width_; }
    // The text of a Text argument.
    std::string_view Text() const noexcept {
        switch (store_) {
        case TextStore::Char: return {&char_, 1};
        case TextStore::Owned: return owned_;
        case TextStore::View: break;
        }
        return text_;
    }

private:
    enum class TextStore : std::uint8_t { View, Char, Owned };

    FormatArgKind kind_ = FormatArgKind::Text;
    TextStore store_ = TextStore::View;
    std::uint8_t width_ = 0;
    union {
        bool bool_;
        char char_;
        std::int64_t signed_;
        std::uint64_t unsigned_ = 0;
        float float_;
        double double_;
    };
    std::string_view text_;
    std::string owned_;
};

// The largest alignment ("{0,-999999}") and the largest precision of a standard specifier ("{0:F1000}",
// "{0:D1000}") composite formatting takes. Past them the format is refused: an alignment of 1,000,000 or more
// throws FormatException "Input string was not in a correct format.", a precision of 1001 or more throws
// FormatException "Format specifier was invalid." (so "{0:F999999999}" costs nothing, not a billion
// characters).
inline constexpr std::size_t kMaxFormatWidth = 999'999;
inline constexpr int kMaxFormatPrecision = 1000;

// Replaces the placeholders of `format` ("{index[,alignment][:formatSpec]}", "{{" and "}}" for braces)
// with the formatted arguments. Throws FormatException for a malformed format or an index out of range, and
// for an alignment or precision past the limits above.
std::string FormatComposite(std::string_view format, std::span<const FormatArg> args);

template <class... A>
std::string Format(std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return FormatComposite(format, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatComposite(format, std::span<const FormatArg>(list));
    }
}

// Default texts: "True"/"False", decimal integers, shortest round-trip floating-point texts
// ("0.1", "1E+15", "1E-05", "-0", "NaN", "Infinity", "-Infinity").
std::string ToString(bool value);
std::string ToString(char value) = delete; // would print a number; format it as a FormatArg text instead
std::string ToString(int value);
std::string ToString(unsigned value);
std::string ToString(long value);
std::string ToString(unsigned long value);
std::string ToString(long long value);
std::string ToString(unsigned long long value);
std::string ToString(float value);
std::string ToString(double value);

// A number formatted by a standard ("F2", "N0", "E3", "G", "P1", "R") or custom ("0.00", "#,##0")
// format specifier; an empty one gives the default text. Throws FormatException for an invalid specifier.
std::string ToString(double value, std::string_view formatSpec);
std::string ToString(float value, std::string_view formatSpec);

} // namespace Engine
