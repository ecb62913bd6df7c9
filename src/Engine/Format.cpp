#include "Engine/Format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Engine {
namespace {

constexpr const char* kBadFormat = "Input string was not in a correct format.";
constexpr const char* kBadIndex =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";
constexpr const char* kBadSpecifier = "Format specifier was invalid.";

// Alignment and precision limits (Format.h: kMaxFormatWidth, kMaxFormatPrecision): larger values are taken for
// a malformed format, not a request for gigabytes of padding or digits.
constexpr std::size_t kWidthLimit = kMaxFormatWidth + 1;
constexpr std::size_t kIndexLimit = 1'000'000'000; // larger indices saturate: they are out of range anyway
constexpr int kMaxPrecisionDigits = 9;

// Significant digits kept before a custom format rounds a double / a float.
constexpr int kDoubleCustomDigits = 15;
constexpr int kFloatCustomDigits = 7;
// The shortest round-trip text switches to scientific notation past this many integer digits
// (or the count of significant digits, when larger).
constexpr int kDoubleGeneralDigits = 15;
constexpr int kFloatGeneralDigits = 7;

[[noreturn]] void Fail(const char* message) { throw FormatException(message); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A non-negative decimal number 0.d1 d2 ... dn x 10^scale. The digits carry no leading or trailing zeros,
// so zero has none (and scale 0).
struct Decimal {
    static constexpr int kCapacity = 800; // the exact expansion of a double has at most 767 significant digits
    char digits[kCapacity];
    int count = 0;
    int scale = 0;

    char Digit(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
    void Clear() {
        count = 0;
        scale = 0;
    }
    void TrimZeros() {
        while (count > 0 && digits[count - 1] == '0') --count;
        if (count == 0) scale = 0;
    }
};

// Enough for any to_chars text of a double: 309 integer digits, the point and 1074 decimals, or 780
// significant digits in scientific form.
constexpr int kTextCapacity = 1500;
constexpr int kMaxSignificant = 780;

// Reads a to_chars text ("123.4500", "0.0012", "1.25e-07", "42") into `d`.
void ReadDigits(const char* first, const char* last, Decimal& d) {
    d.Clear();
    int integerDigits = 0;
    int zerosAfterPoint = 0;
    int pendingZeros = 0;
    bool seenPoint = false;
    bool leading = true;
    int exponent = 0;
    for (const char* p = first; p != last; ++p) {
        const char c = *p;
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        if (c == 'e') {
            const char* e = p + 1;
            if (e != last && *e == '+') ++e;
            std::from_chars(e, last, exponent);
            break;
        }
        if (leading && c == '0') {
            if (seenPoint) ++zerosAfterPoint;
            continue;
        }
        leading = false;
        if (!seenPoint) ++integerDigits;
        if (c == '0') {
            ++pendingZeros; // written only when a non-zero digit follows
            continue;
        }
        while (pendingZeros > 0 && d.count < Decimal::kCapacity) {
            d.digits[d.count++] = '0';
            --pendingZeros;
        }
        if (d.count < Decimal::kCapacity) d.digits[d.count++] = c;
    }
    if (d.count == 0) {
        d.scale = 0;
        return;
    }
    d.scale = (integerDigits > 0 ? integerDigits : -zerosAfterPoint) + exponent;
}

// Adds one unit in the place of digit `cut - 1` after dropping the digits from `cut` on.
void RoundUpAt(Decimal& d, int cut) {
    if (cut <= 0) {
        d.scale = d.scale - cut + 1;
        d.digits[0] = '1';
        d.count = 1;
        return;
    }
    if (cut > d.count) { // the unit lands on an implicit zero
        std::fill(d.digits + d.count, d.digits + cut - 1, '0');
        d.digits[cut - 1] = '1';
        d.count = cut;
        return;
    }
    int i = cut - 1;
    while (i >= 0 && d.digits[i] == '9') --i;
    if (i < 0) {
        d.digits[0] = '1';
        d.count = 1;
        ++d.scale;
        return;
    }
    ++d.digits[i];
    d.count = i + 1;
}

// Keeps the digits before `cut`, rounding half away from zero. The digits must be exact.
void RoundExact(Decimal& d, int cut) {
    if (cut >= d.count) return;
    if (cut < 0) {
        d.Clear();
        return;
    }
    if (d.digits[cut] >= '5') {
        RoundUpAt(d, cut);
    } else {
        d.count = cut;
        d.TrimZeros();
    }
}

// A positive finite double as mantissa * 2^exponent with an odd mantissa.
struct Binary {
    std::uint64_t mantissa;
    int exponent;
};

Binary Decompose(double a) {
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    Binary b{biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52), biased == 0 ? -1074 : biased - 1075};
    const int zeros = std::countr_zero(b.mantissa);
    b.mantissa >>= zeros;
    b.exponent += zeros;
    return b;
}

// True when `a` lies exactly halfway between two multiples of 10^-places (places may be negative).
bool IsMidpoint(const Binary& b, int places) {
    if (places >= 0) return b.exponent == -(places + 1);
    const int k = -places;
    if (k > 22 || b.exponent != k - 1) return false; // 5^23 exceeds any mantissa
    std::uint64_t power = 1;
    for (int i = 0; i < k; ++i) power *= 5;
    return b.mantissa % power == 0;
}

// The digits of positive `a` rounded to `places` decimals, half away from zero. to_chars rounds
// correctly but breaks exact ties to even; a tie is exact in one more decimal, and is rounded up from there.
void FixedDigits(double a, int places, Decimal& d) {
    if (a == 0) {
        d.Clear();
        return;
    }
    const Binary b = Decompose(a);
    const int fractionBits = b.exponent < 0 ? -b.exponent : 0; // also the count of exact decimals
    char text[kTextCapacity];
    if (places >= fractionBits) {
        const auto r = std::to_chars(text, text + kTextCapacity, a, std::chars_format::fixed, fractionBits);
        ReadDigits(text, r.ptr, d);
        return;
    }
    const bool midpoint = IsMidpoint(b, places);
    const auto r =
        std::to_chars(text, text + kTextCapacity, a, std::chars_format::fixed, midpoint ? places + 1 : places);
    ReadDigits(text, r.ptr, d);
    if (midpoint) RoundUpAt(d, d.scale + places);
}

// The digits of positive `a` rounded to `significant` digits, half away from zero.
void SignificantDigits(double a, int significant, Decimal& d) {
    if (a == 0) {
        d.Clear();
        return;
    }
    significant = std::clamp(significant, 1, kMaxSignificant);
    char text[kTextCapacity];
    auto r = std::to_chars(text, text + kTextCapacity, a, std::chars_format::scientific, significant - 1);
    ReadDigits(text, r.ptr, d);
    // When to_chars carried into a new leading digit, no tie is possible at the coarser place checked here,
    // and a tie at the original place was already rounded up.
    if (IsMidpoint(Decompose(a), significant - d.scale)) {
        r = std::to_chars(text, text + kTextCapacity, a, std::chars_format::scientific, significant);
        ReadDigits(text, r.ptr, d);
        RoundUpAt(d, significant);
    }
}

template <class F>
void ShortestDigits(F a, Decimal& d) {
    if (a == 0) {
        d.Clear();
        return;
    }
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific);
    ReadDigits(text, r.ptr, d);
}

void IntegerDigits(std::uint64_t value, Decimal& d) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, value);
    ReadDigits(text, r.ptr, d);
}

void AppendExponent(std::string& out, int exponent, char symbol, int minDigits) {
    out += symbol;
    out += exponent < 0 ? '-' : '+';
    char text[16];
    const auto r = std::to_chars(text, text + sizeof text, exponent < 0 ? -exponent : exponent);
    const int length = static_cast<int>(r.ptr - text);
    if (length < minDigits) out.append(static_cast<std::size_t>(minDigits - length), '0');
    out.append(text, r.ptr);
}

// "G": plain digits, or scientific notation when the exponent is at least maxDigits or below -4.
void AppendGeneral(std::string& out, const Decimal& d, int maxDigits, char exponentSymbol) {
    int integerDigits = d.scale;
    const bool scientific = integerDigits > maxDigits || integerDigits < -3;
    if (scientific) integerDigits = 1;
    int index = 0;
    if (integerDigits > 0) {
        for (; index < integerDigits; ++index) out += d.Digit(index);
    } else {
        out += '0';
    }
    if (index < d.count || integerDigits < 0) {
        out += '.';
        if (integerDigits < 0) out.append(static_cast<std::size_t>(-integerDigits), '0');
        out.append(d.digits + index, d.digits + d.count);
    }
    if (scientific) AppendExponent(out, d.scale - 1, exponentSymbol, 2);
}

// "F" and "N": the integer digits (grouped by three when asked) and exactly `decimals` decimals.
void AppendFixed(std::string& out, const Decimal& d, int decimals, bool group) {
    const int integerDigits = d.scale;
    if (integerDigits > 0) {
        for (int k = 0; k < integerDigits; ++k) {
            out += d.Digit(k);
            const int left = integerDigits - 1 - k;
            if (group && left > 0 && left % 3 == 0) out += ',';
        }
    } else {
        out += '0';
    }
    if (decimals <= 0) return;
    out += '.';
    int j = 0;
    for (; j < decimals && d.scale + j < d.count; ++j) out += d.Digit(d.scale + j);
    out.append(static_cast<std::size_t>(decimals - j), '0');
}

// "E": one digit, `decimals` decimals and an exponent of at least three digits.
void AppendScientific(std::string& out, const Decimal& d, int decimals, char exponentSymbol) {
    out += d.Digit(0);
    if (decimals > 0) {
        out += '.';
        int j = 1;
        for (; j <= decimals && j < d.count; ++j) out += d.digits[j];
        out.append(static_cast<std::size_t>(decimals + 1 - j), '0');
    }
    AppendExponent(out, d.count > 0 ? d.scale - 1 : 0, exponentSymbol, 3);
}

// Custom formats: '0' (digit or zero), '#' (digit if significant), the first '.' (decimal point),
// ',' between integer placeholders (group by three); any other character is copied.
void AppendCustom(std::string& out, Decimal& d, bool negative, std::string_view format) {
    std::size_t point = std::string_view::npos;
    int integerPlaces = 0;
    int fractionPlaces = 0;
    int firstZero = -1; // among integer placeholders
    int lastZero = -1;  // among fraction placeholders
    bool group = false;
    bool commaSeen = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '.' && point == std::string_view::npos) {
            point = i;
        } else if (c == '0' || c == '#') {
            if (point == std::string_view::npos) {
                if (commaSeen) group = true;
                if (c == '0' && firstZero < 0) firstZero = integerPlaces;
                ++integerPlaces;
            } else {
                if (c == '0') lastZero = fractionPlaces;
                ++fractionPlaces;
            }
        } else if (c == ',' && point == std::string_view::npos && integerPlaces > 0) {
            commaSeen = true;
        }
    }

    RoundExact(d, d.scale + fractionPlaces);
    if (d.count == 0) negative = false; // a value that rounds to zero prints without a sign
    const int integerDigits = std::max(d.scale, 0);
    int shownDecimals = lastZero + 1;
    for (int j = fractionPlaces - 1; j >= shownDecimals; --j) {
        if (d.Digit(d.scale + j) != '0') {
            shownDecimals = j + 1;
            break;
        }
    }

    if (negative) out += '-';
    auto appendDigit = [&](char digit, int placesLeft) {
        out += digit;
        if (group && placesLeft > 0 && placesLeft % 3 == 0) out += ',';
    };
    bool leadingDone = false;
    auto appendLeading = [&] { // integer digits beyond the placeholders go before the first one
        if (leadingDone) return;
        leadingDone = true;
        for (int k = 0; k < integerDigits - integerPlaces; ++k) appendDigit(d.Digit(k), integerDigits - 1 - k);
    };
    int integerIndex = 0;
    int fractionIndex = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (i == point) {
            appendLeading();
            if (shownDecimals > 0) out += '.';
        } else if (c == '0' || c == '#') {
            if (point == std::string_view::npos || i < point) {
                appendLeading();
                const int placesLeft = integerPlaces - 1 - integerIndex;
                if (placesLeft < integerDigits) {
                    appendDigit(d.Digit(integerDigits - 1 - placesLeft), placesLeft);
                } else if (firstZero >= 0 && integerIndex >= firstZero) {
                    appendDigit('0', placesLeft);
                }
                ++integerIndex;
            } else {
                if (fractionIndex < shownDecimals) out += d.Digit(d.scale + fractionIndex);
                ++fractionIndex;
            }
        } else if (c != ',' && c != '.') {
            out += c;
        }
    }
}

struct Specifier {
    char letter = 0;     // 0: custom format
    int precision = -1;  // -1: none given
};

// A standard specifier is one letter and up to nine digits; anything else is a custom format.
bool ParseStandard(std::string_view spec, Specifier& out) {
    if (spec.empty() || !IsAsciiLetter(spec[0])) return false;
    out.letter = spec[0];
    if (spec.size() == 1) return true;
    if (!std::all_of(spec.begin() + 1, spec.end(), IsDigit)) return false;
    if (spec.size() - 1 > static_cast<std::size_t>(kMaxPrecisionDigits)) Fail(kBadSpecifier);
    int precision = 0;
    for (std::size_t i = 1; i < spec.size(); ++i) precision = precision * 10 + (spec[i] - '0');
    if (precision > kMaxFormatPrecision) Fail(kBadSpecifier);
    out.precision = precision;
    return true;
}

void AppendUnsignedDecimal(std::string& out, bool negative, std::uint64_t magnitude, int minDigits) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, magnitude);
    if (negative) out += '-';
    const int length = static_cast<int>(r.ptr - text);
    if (minDigits > length) out.append(static_cast<std::size_t>(minDigits - length), '0');
    out.append(text, r.ptr);
}

void AppendInteger(std::string& out, const FormatArg& arg, std::string_view spec) {
    const bool isSigned = arg.Kind() == FormatArgKind::Signed;
    const std::int64_t signedValue = isSigned ? arg.SignedValue() : 0;
    const bool negative = isSigned && signedValue < 0;
    const std::uint64_t magnitude = !isSigned ? arg.UnsignedValue()
                                    : negative ? std::uint64_t{0} - static_cast<std::uint64_t>(signedValue)
                                               : static_cast<std::uint64_t>(signedValue);
    if (spec.empty()) {
        AppendUnsignedDecimal(out, negative, magnitude, 0);
        return;
    }
    Specifier s;
    Decimal d;
    if (!ParseStandard(spec, s)) {
        IntegerDigits(magnitude, d);
        AppendCustom(out, d, negative, spec);
        return;
    }
    switch (s.letter) {
    case 'D': case 'd':
        AppendUnsignedDecimal(out, negative, magnitude, s.precision);
        return;
    case 'R': case 'r':
        AppendUnsignedDecimal(out, negative, magnitude, 0);
        return;
    case 'X': case 'x': {
        std::uint64_t bits = isSigned ? static_cast<std::uint64_t>(signedValue) : magnitude;
        if (isSigned && arg.IntegerBytes() < 8) bits &= (std::uint64_t{1} << (8 * arg.IntegerBytes())) - 1;
        char text[24];
        const auto r = std::to_chars(text, text + sizeof text, bits, 16);
        const int length = static_cast<int>(r.ptr - text);
        if (s.precision > length) out.append(static_cast<std::size_t>(s.precision - length), '0');
        if (s.letter == 'X') std::transform(text, r.ptr, text, [](char c) { return c >= 'a' ? char(c - 32) : c; });
        out.append(text, r.ptr);
        return;
    }
    default: break;
    }
    IntegerDigits(magnitude, d);
    switch (s.letter) {
    case 'G': case 'g':
        if (s.precision <= 0) {
            AppendUnsignedDecimal(out, negative, magnitude, 0);
            return;
        }
        RoundExact(d, s.precision);
        if (negative) out += '-';
        AppendGeneral(out, d, s.precision, s.letter == 'G' ? 'E' : 'e');
        return;
    case 'F': case 'f': case 'N': case 'n':
        if (negative) out += '-';
        AppendFixed(out, d, s.precision < 0 ? 2 : s.precision, s.letter == 'N' || s.letter == 'n');
        return;
    case 'E': case 'e': {
        const int decimals = s.precision < 0 ? 6 : s.precision;
        RoundExact(d, decimals + 1);
        if (negative) out += '-';
        AppendScientific(out, d, decimals, s.letter);
        return;
    }
    case 'P': case 'p':
        if (d.count > 0) d.scale += 2;
        if (negative) out += '-';
        AppendFixed(out, d, s.precision < 0 ? 2 : s.precision, true);
        out += " %";
        return;
    default: Fail(kBadSpecifier);
    }
}

// `value` is the argument as a double (exact for a float); `isFloat` selects the float's own shortest text.
void AppendFloating(std::string& out, double value, bool isFloat, std::string_view spec) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    const bool negative = std::signbit(value);
    const double a = std::fabs(value);
    Decimal d;
    Specifier s{'R', -1};
    if (!spec.empty() && !ParseStandard(spec, s)) {
        SignificantDigits(a, isFloat ? kFloatCustomDigits : kDoubleCustomDigits, d);
        AppendCustom(out, d, negative, spec);
        return;
    }
    switch (s.letter) {
    case 'R': case 'r': case 'G': case 'g': {
        const char symbol = (s.letter == 'r' || s.letter == 'g') ? 'e' : 'E';
        int maxDigits = s.precision;
        if ((s.letter == 'G' || s.letter == 'g') && s.precision > 0) {
            SignificantDigits(a, s.precision, d);
        } else {
            if (isFloat) {
                ShortestDigits(static_cast<float>(a), d);
            } else {
                ShortestDigits(a, d);
            }
            maxDigits = std::max(d.count, isFloat ? kFloatGeneralDigits : kDoubleGeneralDigits);
        }
        if (negative) out += '-';
        AppendGeneral(out, d, maxDigits, symbol);
        return;
    }
    case 'F': case 'f': case 'N': case 'n': {
        const int decimals = s.precision < 0 ? 2 : s.precision;
        FixedDigits(a, decimals, d);
        if (negative) out += '-';
        AppendFixed(out, d, decimals, s.letter == 'N' || s.letter == 'n');
        return;
    }
    case 'E': case 'e': {
        const int decimals = s.precision < 0 ? 6 : s.precision;
        SignificantDigits(a, decimals + 1, d);
        if (negative) out += '-';
        AppendScientific(out, d, decimals, s.letter);
        return;
    }
    case 'P': case 'p': {
        const int decimals = s.precision < 0 ? 2 : s.precision;
        FixedDigits(a, decimals + 2, d);
        if (d.count > 0) d.scale += 2;
        if (negative) out += '-';
        AppendFixed(out, d, decimals, true);
        out += " %";
        return;
    }
    default: Fail(kBadSpecifier);
    }
}

void AppendArg(std::string& out, const FormatArg& arg, std::string_view spec) {
    switch (arg.Kind()) {
    case FormatArgKind::Bool: out += arg.BoolValue() ? "True" : "False"; return;
    case FormatArgKind::Signed:
    case FormatArgKind::Unsigned: AppendInteger(out, arg, spec); return;
    case FormatArgKind::Float: AppendFloating(out, static_cast<double>(arg.FloatValue()), true, spec); return;
    case FormatArgKind::Double: AppendFloating(out, arg.DoubleValue(), false, spec); return;
    case FormatArgKind::Text: out += arg.Text(); return;
    }
}

// Length in UTF-16 code units, the unit alignment counts in.
std::size_t AlignmentLength(std::string_view text) {
    std::size_t length = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++length;
        if (byte >= 0xF0) ++length; // four-byte sequences are surrogate pairs
    }
    return length;
}

} // namespace

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + args.size() * 8);
    const std::size_t n = format.size();
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < n && format[i] == ' ') ++i;
    };
    while (i < n) {
        const std::size_t brace = format.find_first_of("{}", i);
        if (brace == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, brace - i));
        i = brace;
        if (format[i] == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            Fail(kBadFormat);
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        ++i;

        if (i >= n || !IsDigit(format[i])) Fail(kBadFormat);
        std::size_t index = 0;
        for (; i < n && IsDigit(format[i]); ++i) {
            if (index < kIndexLimit) index = index * 10 + static_cast<std::size_t>(format[i] - '0');
        }
        skipSpaces();

        std::size_t width = 0;
        bool leftAlign = false;
        if (i < n && format[i] == ',') {
            ++i;
            skipSpaces();
            if (i < n && format[i] == '-') {
                leftAlign = true;
                ++i;
            }
            if (i >= n || !IsDigit(format[i])) Fail(kBadFormat);
            for (; i < n && IsDigit(format[i]); ++i) {
                width = width * 10 + static_cast<std::size_t>(format[i] - '0');
                if (width >= kWidthLimit) Fail(kBadFormat);
            }
            skipSpaces();
        }

        std::string_view spec;
        if (i < n && format[i] == ':') {
            const std::size_t start = ++i;
            for (; i < n && format[i] != '}'; ++i) {
                if (format[i] == '{') Fail(kBadFormat);
            }
            spec = format.substr(start, i - start);
        }
        if (i >= n || format[i] != '}') Fail(kBadFormat);
        ++i;
        if (index >= args.size()) Fail(kBadIndex);

        const std::size_t start = out.size();
        AppendArg(out, args[index], spec);
        if (width > 0) {
            const std::size_t length = AlignmentLength(std::string_view(out).substr(start));
            if (length < width) {
                if (leftAlign) {
                    out.append(width - length, ' ');
                } else {
                    out.insert(start, width - length, ' ');
                }
            }
        }
    }
    return out;
}

std::string ToString(bool value) { return value ? "True" : "False"; }

namespace {
template <class T>
std::string IntegerText(T value) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}
} // namespace

std::string ToString(int value) { return IntegerText(value); }
std::string ToString(unsigned value) { return IntegerText(value); }
std::string ToString(long value) { return IntegerText(value); }
std::string ToString(unsigned long value) { return IntegerText(value); }
std::string ToString(long long value) { return IntegerText(value); }
std::string ToString(unsigned long long value) { return IntegerText(value); }

std::string ToString(float value) { return ToString(value, {}); }
std::string ToString(double value) { return ToString(value, {}); }

std::string ToString(double value, std::string_view formatSpec) {
    std::string out;
    AppendFloating(out, value, false, formatSpec);
    return out;
}

std::string ToString(float value, std::string_view formatSpec) {
    std::string out;
    AppendFloating(out, static_cast<double>(value), true, formatSpec);
    return out;
}

} // namespace Engine
