/*
 * Turns dotted version text into three integers and orders versions by them. Every way of setting
 * text ends in the string_view overload of SetVersion, which clears the object, throws, or stores
 * the text and numbers together; CompareTo then reads only the numbers.
 */
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/VersionCode.h"

#include <stdexcept>
#include <vector>

#include "BuiltinAOT/Framework/Utility/ConverterExtension.h"
#include "Engine/JsonValue.h"

namespace ZK::Game {

namespace {

std::string_view TrimBlanks(std::string_view s) {
    const char* blanks = " \t\r\n\v\f";
    size_t begin = s.find_first_not_of(blanks);
    // Without this exit an all-blank text would pass npos to substr, which throws.
    if (begin == std::string_view::npos) return {};
    size_t end = s.find_last_not_of(blanks);
    return s.substr(begin, end - begin + 1);
}

}  // namespace

VersionCode::VersionCode(const char* version) {
    SetVersion(version);
}

void VersionCode::SetVersion(const char* version) {
    // Null is tested first because building a string_view from a null pointer is undefined.
    SetVersion(version ? std::optional<std::string_view>(version) : std::nullopt);
}

void VersionCode::SetVersion(std::optional<std::string_view> version) {
    if (!version || version->empty()) {
        _string.reset();
        _main = _sub = _fix = -1;
        return;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = *version;
    for (;;) {
        size_t dot = rest.find('.');
        // With no dot left, dot is npos and substr takes the whole rest: "1.2." gives "1", "2" and
        // an empty third part.
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (parts.size() < 3)
        throw std::invalid_argument("Version is invalid: \"" + Engine::QuoteOutside(*version) + "\".");
    // Parse every part before changing anything, so a failure leaves the version as it was.
    int32_t main = ZK::FW::ConverterExtension::ToInt32(parts[0]);
    int32_t sub = ZK::FW::ConverterExtension::ToInt32(parts[1]);
    int32_t fix = ZK::FW::ConverterExtension::ToInt32(parts[2]);
    // The text comes first, since its allocation can still throw; the plain integer assignments
    // after it cannot.
    _string = std::string(TrimBlanks(*version));
    _main = main;
    _sub = sub;
    _fix = fix;
}

int VersionCode::CompareTo(const VersionCode* other) const {
    if (!other) return 1;
    // Compared rather than subtracted, as an int32 difference can overflow. A cleared version
    // holds -1 parts and so sorts before 0.0.0.
    if (_main != other->_main) return _main < other->_main ? -1 : 1;
    if (_sub != other->_sub) return _sub < other->_sub ? -1 : 1;
    if (_fix != other->_fix) return _fix < other->_fix ? -1 : 1;
    return 0;
}

}  // namespace ZK::Game
