#pragma once
// Composite formatting for the framework: "{0}", "{1,5}", "{0:F2}", "{{" and "}}", booleans as "True" and
// "False", numbers independent of the user's locale. A format item whose index has no value throws
// Engine::FormatException. A text cannot be null here, so the "null format" case does not arise.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "Engine/Format.h"

namespace ZK::FW::Utility {

class Text {
public:
    template <class A, class... R>
    static std::string Format(std::string_view format, const A& arg, const R&... rest) {
        return Engine::Format(format, arg, rest...);
    }
    // The same over an array of values.
    static std::string Format(std::string_view format, std::span<const Engine::FormatArg> args);
    // An absent array of values gives the format itself, unformatted.
    static std::string Format(std::string_view format, std::nullptr_t) { return std::string(format); }
};

}  // namespace ZK::FW::Utility
