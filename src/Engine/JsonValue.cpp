/*
 * Measures how deeply a JSON value nests with its own stack of pending containers, so deep input
 * cannot exhaust the call stack.
 */
#include "Engine/JsonValue.h"

#include <utility>

namespace Engine {

size_t JsonNesting(const nlohmann::json& j, size_t limit) {
    size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, size_t>> pending{{&j, 0}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) continue;
        ++depth;
        if (depth > deepest) deepest = depth;
        // Stops early, so the rest of an over-deep document is not walked.
        if (deepest > limit) return limit + 1;
        for (const auto& child : *value)
            if (child.is_structured()) pending.emplace_back(&child, depth);
    }
    return deepest;
}

}  // namespace Engine
