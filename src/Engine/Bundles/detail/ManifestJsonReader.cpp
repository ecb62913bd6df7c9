/*
 * Turns parser events into a JSON document while passing the entries of chosen top-level lists to
 * a callback and deleting them again. Values and containers go through Place, which puts them into
 * the innermost open container; Open and Close keep the stack of those containers. HandOver runs
 * after each completed value and acts only when the watched list is innermost. A refusal leaves
 * its reason in `error` and returns false, which Read turns into an exception.
 */
#include "Engine/Bundles/detail/ManifestJsonReader.h"

#include <algorithm>

#include "Engine/Bundles/BundleTypes.h"
#include "Engine/JsonValue.h"

namespace Engine::Bundles {

using nlohmann::json;

namespace {

// Builds the document from parser events, keeping only the open chain of containers; entries of the
// watched lists are handed over and removed when they close.
class StreamingBuilder : public nlohmann::json_sax<json> {
public:
    StreamingBuilder(const std::vector<std::string>& lists, const ManifestJsonReader::OnEntry& onEntry)
        : m_Lists(lists), m_OnEntry(onEntry) {}

    json root;
    std::string error;

    bool null() override { return Add(json(nullptr)); }
    bool boolean(bool v) override { return Add(json(v)); }
    bool number_integer(number_integer_t v) override { return Add(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Add(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return Add(json(v)); }
    bool string(string_t& v) override { return Add(json(std::move(v))); }
    bool binary(binary_t& v) override { return Add(json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return Open(json::object()); }
    bool key(string_t& k) override {
        m_Key = std::move(k);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(json::array()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error = "not valid JSON: " + QuoteOutside(std::string_view(ex.what()), 160);
        return false;
    }

private:
    // Puts a value into the innermost open container (or makes it the root); answers where it went.
    json* Place(json&& value) {
        if (m_Open.empty()) {
            root = std::move(value);
            return &root;
        }
        json& parent = *m_Open.back();
        if (parent.is_object()) {
            // A repeated key replaces the earlier value in the same slot.
            json& slot = parent[m_Key];
            slot = std::move(value);
            return &slot;
        }
        parent.push_back(std::move(value));
        return &parent.back();
    }

    bool Add(json&& value) {
        Place(std::move(value));
        HandOver();
        return true;
    }

    bool Open(json&& container) {
        // Checked before anything deeper is built.
        if (m_Open.size() >= ManifestJsonReader::kMaxNesting) {
            // The 65th open container ends up here, and the false return stops the parser without
            // a parse_error call.
            error = "it nests deeper than its limit of " + std::to_string(ManifestJsonReader::kMaxNesting) + " levels";
            return false;
        }
        // Decided before Place moves the container away and leaves it null. A list of the same
        // name deeper in the document has more than one container open above it and is not
        // watched.
        const bool topLevelList =
            container.is_array() && m_Open.size() == 1 && m_Open.back() == &root && root.is_object();
        json* placed = Place(std::move(container));
        if (topLevelList) {
            auto it = std::find(m_Lists.begin(), m_Lists.end(), m_Key);
            if (it != m_Lists.end()) {
                m_Watched = placed;
                m_WatchedIndex = static_cast<size_t>(it - m_Lists.begin());
            }
        }
        m_Open.push_back(placed);
        return true;
    }

    bool Close() {
        json* closed = m_Open.back();
        m_Open.pop_back();
        // Once the watched list itself closes, root is innermost and HandOver does nothing, so the
        // emptied list stays in the document.
        if (closed == m_Watched) m_Watched = nullptr;
        HandOver();
        return true;
    }

    // When the innermost open container is a watched list, its last entry is complete: hand it over.
    void HandOver() {
        // For {"files":[1,{"a":2}]} with "files" watched, 1 goes out when it is added, 2 does not
        // because its object is innermost, and that object goes out when it closes.
        if (m_Open.empty() || m_Open.back() != m_Watched || m_Watched->empty()) return;
        m_OnEntry(m_WatchedIndex, m_Watched->back());
        m_Watched->erase(m_Watched->size() - 1);
    }

    const std::vector<std::string>& m_Lists;
    const ManifestJsonReader::OnEntry& m_OnEntry;
    // These pointers stay valid because only the innermost container grows: an array that moves
    // its elements has no open child among them.
    std::vector<json*> m_Open;
    std::string m_Key;
    json* m_Watched = nullptr;
    size_t m_WatchedIndex = 0;
};

}  // namespace

json ManifestJsonReader::Read(std::string_view text, const std::vector<std::string>& lists, const OnEntry& onEntry) {
    StreamingBuilder builder(lists, onEntry);
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder);
    if (!ok) throw BundleError("manifest refused: " + builder.error);
    return std::move(builder.root);
}

}  // namespace Engine::Bundles
