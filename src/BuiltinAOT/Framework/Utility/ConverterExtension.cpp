/*
 * Turns text into 32-bit and 64-bit integers and floats without using the locale. Each conversion
 * answers 0 for an empty text, then trims white space, handles the sign and checks the characters
 * itself before std::from_chars computes the value. The integer conversions share one template,
 * while the float conversion first builds a cleaned copy of the number. Malformed text ends in one
 * shared helper, so it is reported with the same message everywhere.
 */
#include "BuiltinAOT/Framework/Utility/ConverterExtension.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace ZK::FW {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Marked noreturn because callers carry on after the check as if the text were valid.
[[noreturn]] void FormatFailure() { throw std::invalid_argument("Input string was not in a correct format."); }

template <class I>
I ParseInteger(std::string_view text, const char* typeName) {
    std::string_view s = Trim(text);
    // std::from_chars reads a '-' but no '+': the number is parsed in place from its sign or its first digit
    // (no copy: building "-" + digits in a string made GCC 12's -Wrestrict fire falsely at -O3).
    std::string_view digits = s;
    if (!s.empty() && s.front() == '+') {
        // The plus is dropped from the parsed text as well. In "+-5" the minus then stays in the
        // digits, so the check below rejects it.
        s.remove_prefix(1);
        digits = s;
    } else if (!s.empty() && s.front() == '-') {
        // The minus stays in s, so the value is parsed as negative from the start. "-2147483648"
        // therefore fits an Int32, although 2147483648 alone would not.
        digits = s.substr(1);
    }
    // Catches a lone sign and a text of nothing but white space, which is not empty on entry but
    // is after trimming.
    if (digits.empty()) FormatFailure();
    for (char c : digits)
        if (c < '0' || c > '9') FormatFailure();
    I value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range)
        throw std::out_of_range(std::string("Value was either too large or too small for an ") + typeName + ".");
    // The whole text must be consumed; a number followed by anything else is a format failure.
    if (ec != std::errc() || end != s.data() + s.size()) FormatFailure();
    return value;
}

// Folds only the letters A to Z, so the result does not depend on the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

int32_t ConverterExtension::ToInt32(std::string_view value) {
    if (value.empty()) return 0;
    return ParseInteger<int32_t>(value, "Int32");
}

int64_t ConverterExtension::ToInt64(std::string_view value) {
    if (value.empty()) return 0;
    return ParseInteger<int64_t>(value, "Int64");
}

float ConverterExtension::ToFloat(std::string_view value) {
    if (value.empty()) return 0;
    std::string_view s = Trim(value);
    bool negative = false;
    // The sign is taken off here and applied to the result at the end, so the word and digit
    // checks below see unsigned text.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (EqualsIgnoreCase(s, "Infinity")) return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    // A sign before NaN is accepted and has no effect.
    if (EqualsIgnoreCase(s, "NaN")) return std::numeric_limits<float>::quiet_NaN();
    // Digits, thousands separators before the point, one point, an exponent.
    std::string number;
    // These flags enforce the order of the parts: separators only after a digit and before the
    // point or exponent, one point before the exponent, and one exponent after at least one digit.
    bool seenPoint = false, seenExponent = false, seenDigit = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            seenDigit = true;
            number += c;
        } else if (c == ',' && !seenPoint && !seenExponent && seenDigit) {
            // Separators are dropped without checking the size of the groups: "1,234.5" is
            // collected as "1234.5", and "1,2" as "12".
            continue;
        } else if (c == '.' && !seenPoint && !seenExponent) {
            seenPoint = true;
            number += c;
        } else if ((c == 'e' || c == 'E') && !seenExponent && seenDigit) {
            seenExponent = true;
            number += 'e';
            // The exponent's sign is consumed together with the letter, since a sign anywhere else
            // in the loop is a format failure. The next line then rejects an exponent without
            // digits, such as "1e" or "1e+".
            if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) number += s[++i];
            if (i + 1 >= s.size()) FormatFailure();
        } else {
            FormatFailure();
        }
    }
    // Rejects texts that passed the loop without a digit, such as "." or a lone sign.
    if (!seenDigit) FormatFailure();
    float result = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), result, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        double wide = 0;
        std::from_chars(number.data(), number.data() + number.size(), wide, std::chars_format::general);
        if (std::fabs(wide) > 1 || std::isinf(wide)) throw std::out_of_range("Value was either too large or too small for a Single.");
        result = 0;  // below the smallest float: rounds to zero
    } else if (ec != std::errc() || end != number.data() + number.size()) {
        FormatFailure();
    }
    // Negating last keeps the sign of zero: "-0" gives negative zero.
    return negative ? -result : result;
}

}  // namespace ZK::FW
