#pragma once
// A resource version of three dot-separated integer parts (main, sub, fix), with its text. Versions order by
// their parts alone: "1.2.3" and "01.2.3.9" compare equal.
//
// Parsing: the text is trimmed for `String`; the untrimmed text is split at every "."; the first three parts are
// 32-bit integers by the rule of ConverterExtension::ToInt32 (an empty part is 0, surrounding blanks and a sign are
// allowed); further parts are ignored. Fewer than three parts, a part that is not a number, or a part past 32 bits
// throw std::invalid_argument / std::out_of_range and leave the version as it was. An empty or absent text makes the
// version not valid (parts -1, no text).
//
// A plain value; not thread-safe for concurrent writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ZK::Game {

class VersionCode {
public:
    VersionCode() = default;
    explicit VersionCode(std::optional<std::string_view> version) { SetVersion(version); }
    explicit VersionCode(const char* version);

    // The trimmed text; absent when the version was never set from a non-empty text (or was cleared).
    const std::optional<std::string>& String() const { return _string; }
    int32_t Main() const { return _main; }
    int32_t Sub() const { return _sub; }
    int32_t Fix() const { return _fix; }
    // True when the version holds a non-empty text.
    bool IsValid() const { return _string.has_value() && !_string->empty(); }

    // Parses `version` (see above). Absent or empty: not valid, parts -1.
    void SetVersion(std::optional<std::string_view> version);
    void SetVersion(const char* version);
    void SetVersion(const VersionCode& versionCode) { *this = versionCode; }

    // Negative, 0 or positive by Main, then Sub, then Fix; 1 when `other` is null.
    int CompareTo(const VersionCode* other) const;
    int CompareTo(const VersionCode& other) const { return CompareTo(&other); }

    // The text, or "" when absent.
    std::string ToString() const { return _string.value_or(std::string()); }

    friend bool operator==(const VersionCode& a, const VersionCode& b) { return a.CompareTo(b) == 0; }
    friend auto operator<=>(const VersionCode& a, const VersionCode& b) { return a.CompareTo(b) <=> 0; }

private:
    std::optional<std::string> _string;
    int32_t _main = -1;
    int32_t _sub = -1;
    int32_t _fix = -1;
};

}  // namespace ZK::Game
