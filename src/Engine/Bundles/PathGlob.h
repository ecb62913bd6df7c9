#pragma once
#include <string_view>

namespace Engine::Bundles {

// Glob patterns over '/'-separated relative paths: "**" as a whole segment matches any number of
// segments, '*' any run of characters within a segment, '?' one character of a segment.
class PathGlob {
public:
    static bool Match(std::string_view pattern, std::string_view path);
    static bool HasWildcards(std::string_view pattern);
};

}  // namespace Engine::Bundles
