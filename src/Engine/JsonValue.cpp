#include "Engine/JsonValue.h"

#include <cstdio>
#include <utility>

namespace Engine {

size_t JsonNesting(const nlohmann::json& j, size_t limit) {
    size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json *, size_t>> pending{{&j, 0}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) continue;
        ++depth;
        if (depth > deepest) deepest = depth;
        if (deepest > limit) return limit + 1;
        for (const auto &child : *value)
            if (child.is_structured()) pending.emplace_back(&child, depth);
    }
    return deepest;
}

namespace {

// True when the text's arrays and objects nest more than `limit` levels, counted over its brackets outside
// strings: for a text that is JSON that is the nesting of its value, as JsonNesting counts it (a text that is not
// JSON is refused by the parser anyway). One pass over the text, before anything of it is built.
bool NestsDeeperThan(std::string_view text, size_t limit) {
    size_t depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// The length of the UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t Utf8Length(std::string_view text, size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// Output that stops growing at `cap` bytes; `full` says it was cut.
struct CappedText {
    std::string out;
    size_t cap;
    bool full = false;
    void Put(std::string_view s) {
        if (full) return;
        if (out.size() + s.size() > cap) {
            out.append(s.substr(0, cap - out.size()));
            full = true;
        } else {
            out.append(s);
        }
    }
};

// Writes `text` escaped: control characters as JSON escapes (and `"`, `\` too when `json`), bytes that are not UTF-8
// as \xNN, everything else as it is.
void PutEscaped(CappedText &w, std::string_view text, bool json) {
    char buf[8];
    for (size_t i = 0; i < text.size() && !w.full;) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = Utf8Length(text, i);
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            w.Put(buf);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            switch (c) {
                case '\n':
                    w.Put("\\n");
                    break;
                case '\r':
                    w.Put("\\r");
                    break;
                case '\t':
                    w.Put("\\t");
                    break;
                default:
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    w.Put(buf);
            }
            ++i;
        } else if (json && (c == '"' || c == '\\')) {
            w.Put(c == '"' ? "\\\"" : "\\\\");
            ++i;
        } else {
            w.Put(text.substr(i, n));
            i += n;
        }
    }
}

// The first `maxChars` characters of `out` (valid UTF-8 by construction, but for its cut-off end), with "…" when
// anything was left out.
std::string CutChars(CappedText &&w, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < w.out.size(); ++i) {
        if ((static_cast<unsigned char>(w.out[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) {
                w.out.resize(i);
                return std::move(w.out) + "\u2026";
            }
            ++chars;
        }
    }
    if (w.full) return std::move(w.out) + "\u2026";
    return std::move(w.out);
}

// Room for `maxChars` characters of at most four bytes and one more, so a cut text always has more characters than
// the quotation keeps.
size_t CapFor(size_t maxChars) { return maxChars * 4 + 4; }

// Parses `text` into `value` within `limits`; answers the error text ("" when it was read). The nesting is
// checked on the text first, then the text is parsed without a callback: nlohmann's parser with a callback
// searches each finished container's parent for a discarded member, quadratic in the width of an array.
template <class J>
std::string ReadWithin(std::string_view text, const JsonLimits& limits, J& value) {
    if (text.size() > limits.maxBytes)
        return "the document is " + std::to_string(text.size()) + " bytes, over its limit of " +
               std::to_string(limits.maxBytes);
    if (NestsDeeperThan(text, limits.maxNesting))
        return "the document nests deeper than its limit of " + std::to_string(limits.maxNesting) + " levels";
    try {
        value = J::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        value = nullptr;
        return "not JSON: " + QuoteOutside(std::string_view(e.what()), 160);
    }
    return {};
}

}  // namespace

OutsideJson ReadOutsideJson(std::string_view text, const JsonLimits& limits) {
    OutsideJson result;
    result.error = ReadWithin(text, limits, result.value);
    return result;
}

OutsideOrderedJson ReadOutsideOrderedJson(std::string_view text, const JsonLimits& limits) {
    OutsideOrderedJson result;
    result.error = ReadWithin(text, limits, result.value);
    return result;
}

std::string QuoteOutside(std::string_view text, size_t maxChars) {
    CappedText w{{}, CapFor(maxChars)};
    PutEscaped(w, text, false);
    return CutChars(std::move(w), maxChars);
}

namespace {

template <class json>
std::string QuoteJson(const json& value, size_t maxChars) {
    CappedText w{{}, CapFor(maxChars)};
    // One frame per open array or object: the next member to write.
    struct Frame {
        const json *container;
        typename json::const_iterator next;
    };
    std::vector<Frame> open;
    const json *current = &value;
    while (!w.full) {
        if (current) {
            if (current->is_string()) {
                w.Put("\"");
                PutEscaped(w, current->template get_ref<const std::string&>(), true);
                w.Put("\"");
            } else if (current->is_structured()) {
                w.Put(current->is_object() ? "{" : "[");
                open.push_back({current, current->cbegin()});
            } else if (current->is_binary()) {
                w.Put("<binary>");
            } else {
                w.Put(current->dump());
            }
            current = nullptr;
            continue;
        }
        if (open.empty()) break;
        Frame &top = open.back();
        if (top.next == top.container->cend()) {
            w.Put(top.container->is_object() ? "}" : "]");
            open.pop_back();
            continue;
        }
        if (top.next != top.container->cbegin()) w.Put(",");
        if (top.container->is_object()) {
            w.Put("\"");
            PutEscaped(w, top.next.key(), true);
            w.Put("\":");
        }
        current = &*top.next;
        ++top.next;
    }
    return CutChars(std::move(w), maxChars);
}

}  // namespace

std::string QuoteOutsideJson(const nlohmann::json &value, size_t maxChars) { return QuoteJson(value, maxChars); }

std::string QuoteOutsideJson(const nlohmann::ordered_json &value, size_t maxChars) {
    return QuoteJson(value, maxChars);
}

}  // namespace Engine
