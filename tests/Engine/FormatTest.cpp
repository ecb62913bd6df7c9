/*
 * Checks composite formatting and default number texts against tables of format, arguments and
 * expected text. Most tables go through one helper that formats each row and reports a mismatch or
 * an exception under that row's format string; the tables of bad input have their own loops, which
 * demand an exception with an exact message. Further tests cover the size limits, how each
 * argument type is classified and owns its text, and independence from the process locale. The
 * locale tests change global state and rely on a guard object to restore it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "Engine/Format.h"

using Engine::FormatArg;
using Engine::FormatArgKind;
using Engine::FormatComposite;

namespace {

// The expected text is a plain pointer, so a string it points into must outlive the table.
struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
};

void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The exception is caught per row, so that one throwing format does not hide the results
        // of the rows after it.
        try {
            EXPECT_EQ(FormatComposite(c.format, c.args), c.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// A positive width pads on the left and a negative one on the right, after the specifier was
// applied: 255 with "8:X4" becomes 00FF and then gets four spaces. A text wider than its field is
// not cut, and a null argument is an empty text that still gets its padding.
TEST(Format, CompositeSyntax) {
    ExpectCases({
        {"", {}, ""},
        {"plain text", {}, "plain text"},
        {"{{}}", {}, "{}"},
        {"{{0}} is {0}", {7}, "{0} is 7"},
        {"{0}{1}{0}", {"a", "b"}, "aba"},
        {"{1}-{0}", {1, 2}, "2-1"},
        {"[{0,5}]", {42}, "[   42]"},
        {"[{0,-5}]", {42}, "[42   ]"},
        {"[{0,8:X4}]", {255}, "[    00FF]"},
        {"[{0,-8:F1}]", {2.25}, "[2.3     ]"},
        {"[{0,2}]", {"abcd"}, "[abcd]"},
        {"[{0,4}]", {"\xC3\xA9"}, "[   \xC3\xA9]"},          // one UTF-16 unit
        {"[{0,4}]", {"\xF0\x9F\x98\x80"}, "[  \xF0\x9F\x98\x80]"}, // a surrogate pair
        {"[{0 , -3 :D2}]", {5}, "[05 ]"},
        {"{0:}", {1.5}, "1.5"},
        {"[{0}]", {nullptr}, "[]"},
        {"[{0,3}]", {nullptr}, "[   ]"},
        {"{0}", {static_cast<const char*>(nullptr)}, ""},
        {"{0}{1}", {'x', std::string_view("yz")}, "xyz"},
        {"{0} {1:F2}", {true, false}, "True False"}, // specifiers do not apply to booleans
        {"{0:F2}", {"text"}, "text"},
    });
}

// The two messages separate syntax from range. A well-formed index without an argument is a range
// error, even one with too many digits for an integer, so reading it must not overflow. A minus
// sign or a space before the index is a syntax error, as is a width past the limit.
TEST(Format, MalformedFormatsAndBadIndicesThrow) {
    const std::string badFormat = "Input string was not in a correct format.";
    const std::string badIndex =
        "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";
    // The rows point into the two strings above, which therefore have to be declared before the
    // table and live as long as it.
    const std::vector<Case> cases = {
        {"{0}", {}, badIndex.c_str()},
        {"{1}", {1}, badIndex.c_str()},
        {"ok {0} {2}", {1, 2}, badIndex.c_str()},
        {"{99999999999999999999999}", {1}, badIndex.c_str()},
        {"{", {1}, badFormat.c_str()},
        {"abc{0", {1}, badFormat.c_str()},
        {"}", {1}, badFormat.c_str()},
        {"a}b", {1}, badFormat.c_str()},
        {"{a}", {1}, badFormat.c_str()},
        {"{-1}", {1}, badFormat.c_str()},
        {"{ 0}", {1}, badFormat.c_str()},
        {"{}", {1}, badFormat.c_str()},
        {"{0,}", {1}, badFormat.c_str()},
        {"{0,-}", {1}, badFormat.c_str()},
        {"{0,5x}", {1}, badFormat.c_str()},
        {"{0,1000000}", {1}, badFormat.c_str()},
        {"{0;}", {1}, badFormat.c_str()},
        {"{0:F2", {1}, badFormat.c_str()},
        {"{0:{}", {1}, badFormat.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        try {
            FormatComposite(c.format, c.args);
            ADD_FAILURE() << "no exception";
        } catch (const Engine::FormatException& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
    // FormatException can be caught as std::runtime_error, so callers need not know the special
    // type.
    EXPECT_THROW(Engine::Format("{0}"), std::runtime_error);
}

// D and X take integers only, so a floating-point value is refused; unknown letters and a
// precision of ten digits are refused with the same message.
TEST(Format, InvalidSpecifiersThrow) {
    const std::vector<Case> cases = {
        {"{0:D}", {1.5}, ""},   {"{0:X}", {1.5f}, ""},  {"{0:Q}", {1}, ""},
        {"{0:C}", {1.5}, ""},   {"{0:Z2}", {1u}, ""},   {"{0:F1234567890}", {1.0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        try {
            FormatComposite(c.format, c.args);
            ADD_FAILURE() << "no exception";
        } catch (const Engine::FormatException& e) {
            EXPECT_EQ(std::string(e.what()), "Format specifier was invalid.");
        }
    }
    // Non-finite values print their symbol whatever the specifier.
    ExpectCases({{"{0:D} {1:X} {2:Q}", {kNaN, kInf, -kInf}, "NaN Infinity -Infinity"}});
}

TEST(Format, PrecisionAndAlignmentStopAtTheirDocumentedLimits) {
    // Past the limits a format is refused at once, instead of making a string of a billion characters.
    for (const char* format : {"{0:F999999999}", "{0:D999999999}", "{0:E1001}", "{0:N1001}", "{0:X1001}"}) {
        SCOPED_TRACE(format);
        try {
            FormatComposite(format, std::vector<Engine::FormatArg>{Engine::FormatArg(1)});
            ADD_FAILURE() << "no exception";
        } catch (const Engine::FormatException& e) {
            EXPECT_EQ(std::string(e.what()), "Format specifier was invalid.");
        }
    }
    // The width limit holds for both signs, so left alignment is no way round it.
    EXPECT_THROW(Engine::Format("{0,1000000}", 1), Engine::FormatException);
    EXPECT_THROW(Engine::Format("{0,-1000000}", 1), Engine::FormatException);
    // At the limits: exactly as many digits and as much padding as asked.
    EXPECT_EQ(Engine::Format("{0:D1000}", 7).size(), static_cast<size_t>(Engine::kMaxFormatPrecision));
    // The size is the leading zero, the point and 1000 decimals, 1002 characters in all; the limit
    // counts decimals and not the whole text.
    std::string fixed = Engine::Format("{0:F1000}", 0.5);
    EXPECT_EQ(fixed.size(), 2u + Engine::kMaxFormatPrecision);
    EXPECT_EQ(fixed.substr(0, 4), "0.50");
    // The largest width accepted is 999999, one below the value refused above.
    EXPECT_EQ(Engine::Format("{0,999999}", 1).size(), Engine::kMaxFormatWidth);
}

// Hexadecimal prints a negative number in two's complement at its argument's own width: -1 gives
// FF as an 8-bit value and FFFFFFFF as an int. D pads digits without counting the minus, so -42
// with D5 is -00042. Rounding goes away from zero on a tie and may carry into the exponent: 95
// with E0 is 9.5, then 10, so 1E+002. The smallest 64-bit integer has no positive counterpart in
// its own type, so its magnitude cannot come from a plain negation.
TEST(Format, IntegerSpecifiers) {
    ExpectCases({
        {"{0} {1}", {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()},
         "-9223372036854775808 18446744073709551615"},
        {"{0:D} {0:D5} {1:D5} {2:d3}", {42, -42, 12345}, "42 00042 -00042 12345"},
        {"{0:X} {0:x4} {1:X}", {255, 0}, "FF 00ff 0"},
        {"{0:X} {1:X} {2:X} {3:x}", {-1, std::int8_t{-1}, std::int16_t{-2}, std::int64_t{-1}},
         "FFFFFFFF FF FFFE ffffffffffffffff"},
        {"{0:X}", {std::numeric_limits<std::uint64_t>::max()}, "FFFFFFFFFFFFFFFF"},
        {"{0:F} {1:F0} {2:f3}", {42, -7, 1u}, "42.00 -7 1.000"},
        {"{0:N} {1:N0}", {1234567, -1234}, "1,234,567.00 -1,234"},
        {"{0:N0}", {std::numeric_limits<std::int64_t>::min()}, "-9,223,372,036,854,775,808"},
        {"{0:E} {0:E2} {1:E1} {2:e0} {3:E0}", {12345, 125, 0, 95}, "1.234500E+004 1.23E+004 1.3E+002 0e+000 1E+002"},
        {"{0:G} {0:G3} {1:g2} {2:G5}", {12345, 155, -42}, "12345 1.23E+04 1.6e+02 -42"},
        {"{0:P} {1:P0} {2:P1}", {1, 12, -3}, "100.00 % 1,200 % -300.0 %"},
        {"{0:00} {1:#,##0} {2:0.00} [{3:#}] {4:0,000} {5:#,##0}", {5, 1234567, 3, 0, 5, -12},
         "05 1,234,567 3.00 [] 0,005 -12"},
    });
}

// The standard and custom formats treat small negatives differently: -0.001 gives -0.00 with F2
// but 0.00 with the pattern "0.00". G turns to an exponent when the number needs more places than
// the precision gives: 1234.5 is 1.23E+03 with G3 and 1234.5 with G5. The last row shows that a
// float in a custom pattern is rounded to fewer digits first, since the exact value of 0.1f would
// end in 1 at the ninth decimal.
TEST(Format, FloatingPointSpecifiers) {
    ExpectCases({
        // Fixed: half away from zero on the exact binary value (2.675 is 2.67499999...).
        {"{0:F} {1:F2} {2:F2} {3:F2}", {1.0, 2.675, 0.125, -0.125}, "1.00 2.67 0.13 -0.13"},
        {"{0:F0} {1:F0} {2:F1} {3:F0}", {2.5, 0.5, 0.25, 3.5}, "3 1 0.3 4"},
        {"{0:F3} {1:F2} {2:F2}", {1e-10, -0.001, -0.0}, "0.000 -0.00 -0.00"},
        {"{0:F20}", {0.1}, "0.10000000000000000555"},
        {"{0:F1}", {1e21}, "1000000000000000000000.0"},
        {"{0:F2}", {0.125f}, "0.13"},
        {"{0:F10}", {0.1f}, "0.1000000015"},
        {"{0:N} {1:N0} {2:N1}", {1234567.891, 999.5, -0.05}, "1,234,567.89 1,000 -0.1"},
        // Scientific: exponent of at least three digits.
        {"{0:E} {1:E2} {2:e3}", {1234.5678, 0.000123, -12345.0}, "1.234568E+003 1.23E-004 -1.235e+004"},
        {"{0:E} {1:E0} {2:E0} {3:E1}", {0.0, 8.5, 9.5, 125.0}, "0.000000E+000 9E+000 1E+001 1.3E+002"},
        {"{0:E3}", {1e-300}, "1.000E-300"},
        // General and round trip.
        {"{0:G} {1:G3} {1:G5} {1:G4}", {0.1, 1234.5}, "0.1 1.23E+03 1234.5 1235"},
        {"{0:g2} {1:G2} {2:G17}", {0.000012345, 0.00012, 0.1}, "1.2e-05 0.00012 0.10000000000000001"},
        {"{0:R} {1:r} {2:R}", {0.1, 1e20, 0.1f}, "0.1 1e+20 0.1"},
        // Percent: times 100, a space before the sign.
        {"{0:P} {1:P0} {2:P} {3:p1}", {0.125, 0.5, 12.3456, -0.5}, "12.50 % 50 % 1,234.56 % -50.0 %"},
        // Custom: a double is first taken to 15 significant digits, so 2.675 gives "2.68" here.
        {"{0:0.00} {1:0.00} {2:#,##0} {3:#,##0.##}", {3.14159, 2.675, 1234567.8, 1234.5},
         "3.14 2.68 1,234,568 1,234.5"},
        {"{0:00} {1:#.##} {2:0.0#} {3:0.##} {4:.00}", {7.0, 0.5, 2.0, 1.0, 12.5}, "07 .5 2.0 1 12.50"},
        {"{0:0.00} {1:0 kg} {2:0.0}", {-0.001, 5.0, -2.25}, "0.00 5 kg -2.3"},
        {"{0:0.000000000}", {0.1f}, "0.100000000"},
    });
}

// Default texts use the fewest digits that still identify the value in its own type, so 0.1f and
// 0.1 both print 0.1. The change to an exponent depends on the digits as well as on the size: 1e15
// prints as 1E+15, while 9007199254740992, of the same power of ten, needs all its 16 digits and
// stays plain. For float the same pair is 1e7 and 16777216.
TEST(Format, DefaultTexts) {
    // The texts are made while the table is built, so an exception in one of them ends the whole
    // test rather than one case.
    struct TextCase {
        std::string actual;
        const char* expected;
    };
    const std::vector<TextCase> cases = {
        {Engine::ToString(1.0), "1"},
        {Engine::ToString(0.1), "0.1"},
        {Engine::ToString(-1.5), "-1.5"},
        {Engine::ToString(123456789.125), "123456789.125"},
        {Engine::ToString(1e15), "1E+15"},
        {Engine::ToString(1e14), "100000000000000"},
        {Engine::ToString(1e16), "1E+16"},
        {Engine::ToString(9007199254740992.0), "9007199254740992"}, // 16 significant digits stay plain
        {Engine::ToString(1.5e300), "1.5E+300"},
        {Engine::ToString(0.00001), "1E-05"},
        {Engine::ToString(0.0001), "0.0001"},
        {Engine::ToString(-0.000123), "-0.000123"},
        {Engine::ToString(-0.0), "-0"},
        {Engine::ToString(0.0), "0"},
        {Engine::ToString(std::numeric_limits<double>::max()), "1.7976931348623157E+308"},
        {Engine::ToString(std::numeric_limits<double>::denorm_min()), "5E-324"},
        {Engine::ToString(kNaN), "NaN"},
        {Engine::ToString(kInf), "Infinity"},
        {Engine::ToString(-kInf), "-Infinity"},
        {Engine::ToString(0.1f), "0.1"},
        {Engine::ToString(1e7f), "1E+07"},
        {Engine::ToString(1234567.0f), "1234567"},
        {Engine::ToString(16777216.0f), "16777216"},
        {Engine::ToString(std::numeric_limits<float>::max()), "3.4028235E+38"},
        {Engine::ToString(true), "True"},
        {Engine::ToString(false), "False"},
        {Engine::ToString(-42), "-42"},
        {Engine::ToString(std::numeric_limits<unsigned long long>::max()), "18446744073709551615"},
        {Engine::ToString(2.675, "F2"), "2.67"},
        {Engine::ToString(1234.5, "N1"), "1,234.5"},
        {Engine::ToString(1.5, ""), "1.5"},
        {Engine::ToString(0.1f, "G"), "0.1"},
        {Engine::ToString(0.1f, "G9"), "0.100000001"},
        {Engine::Format("{0} {1}", 0.1f, 0.1), "0.1 0.1"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
    }
}

namespace {
// The type has no formatting code beyond its ToString(), which FormatArg picks up to turn the
// object into text.
struct Vec2 {
    int x;
    int y;
    std::string ToString() const { return Engine::Format("({0}, {1})", x, y); }
};
// Enums print as the number of their underlying type. This holds for the one based on char as
// well: it gives 65, whereas a plain char argument is text.
enum class Color : std::uint8_t { Red = 1, Blue = 200 };
enum Offset : std::int8_t { Back = -1 };
enum class Letter : char { A = 'A' };
} // namespace

TEST(Format, ArgumentKinds) {
    EXPECT_EQ(FormatArg(true).Kind(), FormatArgKind::Bool);
    EXPECT_EQ(FormatArg(std::int8_t{1}).Kind(), FormatArgKind::Signed);
    EXPECT_EQ(FormatArg(std::uint16_t{1}).Kind(), FormatArgKind::Unsigned);
    EXPECT_EQ(FormatArg(1.0f).Kind(), FormatArgKind::Float);
    EXPECT_EQ(FormatArg(1.0).Kind(), FormatArgKind::Double);
    EXPECT_EQ(FormatArg('c').Kind(), FormatArgKind::Text);
    EXPECT_EQ(FormatArg(Color::Blue).Kind(), FormatArgKind::Unsigned);

    // The hexadecimal form of Back is FF, two digits, because its underlying type is 8 bits wide.
    EXPECT_EQ(Engine::Format("{0} {1} {2} {2:X} {3}", Vec2{1, 2}, Color::Blue, Back, Letter::A),
              "(1, 2) 200 -1 FF 65");
    // Both 8-bit integer types must print as numbers; a stream would treat them as characters and
    // print 65 as the letter A.
    EXPECT_EQ(Engine::Format("{0}|{1}|{2}", std::string("abc"), std::int8_t{65}, std::uint8_t{200}), "abc|65|200");

    // Arguments that own or embed their text stay valid when copied or moved.
    std::vector<FormatArg> copies;
    {
        // This vector is gone before the copies are used, so a copy that still pointed at the
        // original's text would dangle.
        const std::vector<FormatArg> original = {Vec2{3, 4}, 'z', FormatArg(Vec2{5, 6})};
        copies = original;
    }
    std::vector<FormatArg> moved = std::move(copies);
    moved.push_back(Vec2{7, 8}); // reallocation moves the existing arguments
    EXPECT_EQ(FormatComposite("{0}{1}{2}{3}", moved), "(3, 4)z(5, 6)(7, 8)");
}

namespace {
// Restores the C and C++ global locales when a test has changed them.
class LocaleGuard {
public:
    // A null name only asks for the current locale. The returned text may be overwritten by the
    // next setlocale call, hence the copy in a string.
    LocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleGuard() {
        // The C++ locale goes first: making a named locale global also sets the C locale, so the
        // other order would overwrite the one just restored.
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, saved_.c_str());
    }

private:
    std::string saved_;
};

// With this facet a stream would write 1234.5 as 1.234,5, so formatting that went through the
// global stream locale would show in the result.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// One format takes in plain, fixed, grouped, scientific, custom, general and percent output, so a
// locale leaking into a single path is enough to fail the comparison.
const char* const kLocaleFormat = "{0} {1:F2} {2:N1} {3:E2} {4:0.00} {5} {6:G3} {7:P0}";
const char* const kLocaleExpected = "1.5 2.50 1,234.5 1.23E+003 0.50 0.1 1.23E+04 50 %";

std::string FormatUnderLocale() {
    return Engine::Format(kLocaleFormat, 1.5, 2.5, 1234.5, 1234.5, 0.5, 0.1f, 12345.0, 0.5);
}
} // namespace

TEST(Format, IgnoresCommaDecimalProcessLocale) {
    LocaleGuard guard;
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8",
                           "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "de_DE",       "fr_FR"};
    const char* found = nullptr;
    for (const char* name : names) {
        // A successful setlocale leaves that locale active, so the loop stops at the first one
        // that really has a decimal comma; the guard undoes the change at the end.
        if (std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
            found = name;
            break;
        }
    }
    if (found == nullptr) GTEST_SKIP() << "no comma-decimal locale is installed";
    try {
        // The constructor throws when the C++ library does not know the name, even though the C
        // library accepted it.
        std::locale::global(std::locale(found));
    } catch (const std::runtime_error&) {
        // The C locale alone is still a valid check.
    }
    EXPECT_EQ(FormatUnderLocale(), kLocaleExpected);
    EXPECT_EQ(Engine::ToString(0.5), "0.5");
}

TEST(Format, IgnoresGlobalStreamLocale) {
    LocaleGuard guard;
    // The locale object takes ownership of the facet and deletes it with the last reference, so
    // there is no delete here.
    std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(FormatUnderLocale(), kLocaleExpected);
}
