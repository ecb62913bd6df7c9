#pragma once
// Reads manifest JSON without ever holding the whole document: the small top-level fields become a
// document, and each entry of the named top-level lists is handed over as soon as it is complete, then
// dropped. A 100,000-entry manifest thus needs about its own size in memory, not ten times that.
// Nesting is checked while parsing: a document deeper than kMaxNesting levels (a manifest has four) is refused before
// anything deeper is built. Any thread; one reader per parse. Failure: a BundleError for text that is not JSON or
// nests too deep, quoting at most a short cut of the text.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Bundles {

class ManifestJsonReader {
public:
    // Called with the list's index in `lists` and one complete entry of it (a value of any kind).
    using OnEntry = std::function<void(size_t list, const nlohmann::json& entry)>;

    static constexpr size_t kMaxNesting = 64;

    // Parses `text`; the named top-level lists stay in the answer, empty, when they are lists. Throws
    // BundleError("manifest refused: not valid JSON: ...") for bad JSON, "manifest refused: it nests deeper than
    // ..." past kMaxNesting, and passes on what `onEntry` throws.
    static nlohmann::json Read(std::string_view text, const std::vector<std::string>& lists, const OnEntry& onEntry);
};

}  // namespace Engine::Bundles
