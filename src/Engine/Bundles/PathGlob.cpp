/*
 * Cuts pattern and path at '/' and matches them segment by segment: recursion handles "**", a loop
 * inside one segment handles '*' and '?'. The pieces are views into the caller's text, so they
 * must not outlive the call.
 */
#include "Engine/Bundles/PathGlob.h"

#include <vector>

namespace Engine::Bundles {

namespace {

bool MatchSegment(std::string_view p, std::string_view s) {
    size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            // The latest '*' takes one more character and matching resumes behind it. With "a*bc"
            // on "abbc", 'c' fails on the second 'b'; the star then takes the first 'b' and "bc"
            // fits.
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

std::vector<std::string_view> Split(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        out.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

bool MatchSegments(const std::vector<std::string_view>& p, size_t pi, const std::vector<std::string_view>& s,
                   size_t si) {
    if (pi == p.size()) return si == s.size();
    if (p[pi] == "**") {
        for (size_t k = si; k <= s.size(); ++k)
            if (MatchSegments(p, pi + 1, s, k)) return true;
        return false;
    }
    if (si == s.size() || !MatchSegment(p[pi], s[si])) return false;
    return MatchSegments(p, pi + 1, s, si + 1);
}

}  // namespace

bool PathGlob::Match(std::string_view pattern, std::string_view path) {
    return MatchSegments(Split(pattern), 0, Split(path), 0);
}

bool PathGlob::HasWildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

}  // namespace Engine::Bundles
