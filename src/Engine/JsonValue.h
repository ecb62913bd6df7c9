#pragma once
// Documents and values that come from outside the process (the network, the Java side, files of the app
// package, the data folder, module images): the one way to parse them, strict conversions of their values,
// and quoting them in error texts and log lines.
//
// ReadOutsideJson(text, limits) parses a document under a size limit and a nesting limit; the nesting is
// checked over the text before it is parsed (one pass), so a document deeper than its limit is never built, and
// the parse is linear in the text. Past either limit, or for a text that is not JSON, it answers an error text
// (which quotes nothing of the document beyond a short cut).
//
// QuoteOutside(text) and QuoteOutsideJson(value) give a short, printable quotation of outside input for an
// error text, a log line or an alert: at most a few dozen characters (whole UTF-8 characters), then "…";
// control characters and bytes that are not UTF-8 escaped; a JSON value serialised without recursion, so any
// shape and any size costs no more than the quotation.
//
// JsonTo<T>(j, out) converts only a value of T's kind that T can hold, and otherwise leaves `out` as it was
// and answers the reason (so a caller logs it and keeps its default):
//   - an integer type (not bool) takes a JSON integer within its range, or a JSON float with an integral
//     value within its range (1e3 is 1000); 2.5, true, 1e30 or 3000000000 for an int32 are refused;
//   - a floating type takes any JSON number within its finite range (1e300 for a float is refused);
//   - bool takes only true and false; std::string only strings; an enum what its underlying type takes;
//   - std::vector<U> takes an array whose every element U takes;
//   - any other type goes through nlohmann's get<T>(), its failure being the reason.
// No conversion of an out-of-range floating value to an integer or to a narrower float ever happens (that is
// undefined behaviour in C++).
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Engine {

// Scene files and prefabs (and the player configuration) nest at most this many levels of JSON arrays and
// objects (an object hierarchy of some 490 levels, each level being an object and its "children" array).
// A deeper document is refused whole, with an error, before anything of it is built.
inline constexpr size_t kMaxJsonNesting = 1000;

// The nesting depth of `j` (a scalar 0, [] and {} 1, [[1]] 2), counted without recursion; counting stops at
// `limit + 1`, which means "deeper than limit".
size_t JsonNesting(const nlohmann::json& j, size_t limit = kMaxJsonNesting);

// How large and how deep a document from outside may be. Every kind of outside document has its own limits,
// listed in docs/formats.md.
struct JsonLimits {
    size_t maxBytes = 0;
    size_t maxNesting = kMaxJsonNesting;
};

// A document read by ReadOutsideJson: its value, or why it was refused (then `value` is null).
struct OutsideJson {
    nlohmann::json value;
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

// Parses `text` as one JSON document within `limits`: a text longer than maxBytes, a document nesting more
// than maxNesting levels of arrays and objects (counted as JsonNesting counts them), or a text that is not JSON
// is refused with an error text. Never throws for any text.
[[nodiscard]] OutsideJson ReadOutsideJson(std::string_view text, const JsonLimits& limits);

// The same for a document that is written out again with its members in the order it gave them.
struct OutsideOrderedJson {
    nlohmann::ordered_json value;
    std::string error;
    explicit operator bool() const { return error.empty(); }
};
[[nodiscard]] OutsideOrderedJson ReadOutsideOrderedJson(std::string_view text, const JsonLimits& limits);

// The number of characters a quotation of outside input keeps.
inline constexpr size_t kQuoteChars = 48;

// A printable quotation of outside text, cut after `maxChars` characters with "…" appended.
[[nodiscard]] std::string QuoteOutside(std::string_view text, size_t maxChars = kQuoteChars);
// A JSON value written compactly (as dump() would) and cut like the text above, without recursion and without
// writing more of it than the quotation keeps.
[[nodiscard]] std::string QuoteOutsideJson(const nlohmann::json& value, size_t maxChars = kQuoteChars);
[[nodiscard]] std::string QuoteOutsideJson(const nlohmann::ordered_json& value, size_t maxChars = kQuoteChars);

template <class T>
struct IsJsonVector : std::false_type {};
template <class U, class A>
struct IsJsonVector<std::vector<U, A>> : std::true_type {};

template <class T>
std::optional<std::string> JsonTo(const nlohmann::json& j, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) return "expected true or false, got " + QuoteOutsideJson(j);
        out = j.get<bool>();
        return std::nullopt;
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        if (auto error = JsonTo(j, raw)) return error;
        out = static_cast<T>(raw);
        return std::nullopt;
    } else if constexpr (std::is_integral_v<T>) {
        using L = std::numeric_limits<T>;
        if (j.is_number_unsigned()) {
            auto v = j.get<uint64_t>();
            if (v > static_cast<uint64_t>(L::max())) return "the integer " + QuoteOutsideJson(j) + " is out of range";
            out = static_cast<T>(v);
            return std::nullopt;
        }
        if (j.is_number_integer()) {
            auto v = j.get<int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (v < 0 || static_cast<uint64_t>(v) > static_cast<uint64_t>(L::max()))
                    return "the integer " + QuoteOutsideJson(j) + " is out of range";
            } else {
                if (v < static_cast<int64_t>(L::min()) || v > static_cast<int64_t>(L::max()))
                    return "the integer " + QuoteOutsideJson(j) + " is out of range";
            }
            out = static_cast<T>(v);
            return std::nullopt;
        }
        if (j.is_number_float()) {
            double v = j.get<double>();
            if (!std::isfinite(v) || std::trunc(v) != v) return "expected an integer, got " + QuoteOutsideJson(j);
            // L::min() and L::max() + 1 are powers of two (or zero), exact as doubles.
            double low = static_cast<double>(L::min());
            double high = std::ldexp(1.0, L::digits);
            if (v < low || v >= high) return "the number " + QuoteOutsideJson(j) + " is out of range";
            out = static_cast<T>(v);
            return std::nullopt;
        }
        return "expected an integer, got " + QuoteOutsideJson(j);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) return "expected a number, got " + QuoteOutsideJson(j);
        double v = j.get<double>();
        if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max()))
            return "the number " + QuoteOutsideJson(j) + " is out of range";
        out = static_cast<T>(v);
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) return "expected a text, got " + QuoteOutsideJson(j);
        out = j.get<std::string>();
        return std::nullopt;
    } else if constexpr (IsJsonVector<T>::value) {
        if (!j.is_array()) return "expected an array, got " + QuoteOutsideJson(j);
        T values;
        values.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            typename T::value_type v{};
            if (auto error = JsonTo(j[i], v)) return "element " + std::to_string(i) + ": " + *error;
            values.push_back(std::move(v));
        }
        out = std::move(values);
        return std::nullopt;
    } else {
        try {
            out = j.get<T>();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    }
}

}  // namespace Engine
