/*
 * Turns the JSON text of a UI package into a description whose references and building costs are
 * already checked. Parse works in three passes: it reads atlases and items through the strict
 * helpers, resolves what children refer to, then walks the items nested in items to add up what
 * one creation would make. Each pass relies on the one before, and a failure in any of them throws
 * through Fail, dropping the partly filled result. Find works on the two index maps filled in the
 * first pass and serves both the second pass and later lookups.
 */
#include "Engine/UI/UIPackageDescription.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "Engine/JsonValue.h"
#include "Engine/UI/UIError.h"

namespace Engine::UI {

const char* ToString(UIItemType type) {
    switch (type) {
        case UIItemType::Component: return "component";
        case UIItemType::Button: return "button";
        case UIItemType::ProgressBar: return "progressBar";
        case UIItemType::Image: return "image";
    }
    return "component";
}

namespace {

using json = nlohmann::json;

// Never returns, so code after a failed check can rely on the checked condition, as ParseItem does
// after its chain of item types.
[[noreturn]] void Fail(const std::string& source, const std::string& where, const std::string& why) {
    throw UIError(UIErrorKind::BadDescription, "UI package description '" + source + "': " + where + ": " + why);
}

// A name from the document, for the place of an error.
std::string Quoted(std::string_view text) { return "'" + QuoteOutside(text) + "'"; }

// Reads an optional member into `out`, strictly (JsonTo): a member of the wrong kind, or a number `out` cannot
// hold as it is, refuses the document.
template <class T>
void Take(const json& node, const char* key, T& out, const std::string& source, const std::string& where) {
    auto it = node.find(key);
    // A missing or null member leaves `out` as it was, so the defaults in the structs stand:
    // "max": null on an item keeps 100.
    if (it == node.end() || it->is_null()) return;
    if (auto why = JsonTo(*it, out)) Fail(source, where, std::string("member \"") + key + "\": " + *why);
}

// Keeps "not given" apart from "given but empty": a child with "title": "" gets an engaged empty
// string, while one without a title stays disengaged and so replaces nothing.
template <class T>
void TakeOptional(const json& node, const char* key, std::optional<T>& out, const std::string& source,
                  const std::string& where) {
    auto it = node.find(key);
    if (it == node.end() || it->is_null()) return;
    T value{};
    Take(node, key, value, source, where);
    out = std::move(value);
}

// Missing, null, non-text and empty members all fail with the same message, so callers get a
// non-empty string or an exception.
std::string Required(const json& node, const char* key, const std::string& source, const std::string& where) {
    auto it = node.find(key);
    if (it == node.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        Fail(source, where, std::string("member \"") + key + "\" must be a non-empty text");
    return it->get<std::string>();
}

const json& Array(const json& node, const char* key, const std::string& source, const std::string& where) {
    // Static, so the reference returned for an absent array outlives the call. Otherwise the
    // result points into `node`, and the parsed document must stay alive while it is used.
    static const json empty = json::array();
    auto it = node.find(key);
    if (it == node.end() || it->is_null()) return empty;
    if (!it->is_array()) Fail(source, where, std::string("member \"") + key + "\" must be an array");
    return *it;
}

const std::set<std::string, std::less<>> kChildTypes = {"graph", "image", "loader", "text", "richtext", "list", "item"};

UIChildDescription ParseChild(const json& node, const std::string& source, const std::string& where) {
    if (!node.is_object()) Fail(source, where, "must be an object");
    UIChildDescription c;
    c.name = Required(node, "name", source, where);
    Take(node, "item", c.item, source, where);
    // The default is set before "type" is read, so a stated type wins: {"item": "icon"} becomes an
    // "item" child, and adding "type": "image" makes it an image child. With neither member the
    // type stays empty and is refused below.
    c.type = c.item.empty() ? "" : "item";
    Take(node, "type", c.type, source, where);
    if (!kChildTypes.count(c.type)) Fail(source, where, "unknown child type \"" + QuoteOutside(c.type) + "\"");
    // Reached when "type" says "item" outright but no reference is given.
    if (c.type == "item" && c.item.empty()) Fail(source, where, "an item child must name its \"item\"");
    Take(node, "visible", c.visible, source, where);
    Take(node, "x", c.x, source, where);
    Take(node, "y", c.y, source, where);
    Take(node, "width", c.width, source, where);
    Take(node, "height", c.height, source, where);
    Take(node, "text", c.text, source, where);
    Take(node, "font", c.font, source, where);
    Take(node, "fontSize", c.fontSize, source, where);
    Take(node, "bold", c.bold, source, where);
    Take(node, "url", c.url, source, where);
    TakeOptional(node, "title", c.title, source, where);
    TakeOptional(node, "value", c.value, source, where);
    TakeOptional(node, "max", c.max, source, where);
    return c;
}

UIItemDescription ParseItem(const json& node, const std::string& source, const std::string& where,
                            size_t atlasCount) {
    if (!node.is_object()) Fail(source, where, "must be an object");
    UIItemDescription item;
    item.id = Required(node, "id", source, where);
    item.name = Required(node, "name", source, where);
    // From here errors name the item instead of its index, which is all the caller knew.
    std::string where2 = "item " + Quoted(item.name);
    std::string type = "component";
    Take(node, "type", type, source, where2);
    if (type == "component") item.type = UIItemType::Component;
    else if (type == "button") item.type = UIItemType::Button;
    else if (type == "progressBar") item.type = UIItemType::ProgressBar;
    else if (type == "image") item.type = UIItemType::Image;
    else Fail(source, where2, "unknown item type \"" + QuoteOutside(type) + "\"");
    Take(node, "width", item.width, source, where2);
    Take(node, "height", item.height, source, where2);
    Take(node, "title", item.title, source, where2);
    Take(node, "value", item.value, source, where2);
    Take(node, "max", item.max, source, where2);
    Take(node, "atlas", item.atlas, source, where2);
    // The default of -1 makes an image without "atlas" fail here. With two atlases, 0 and 1 pass.
    // The sign is tested before the cast, which would turn a negative index into a huge one. Other
    // item types may carry any index, unchecked.
    if (item.type == UIItemType::Image && (item.atlas < 0 || static_cast<size_t>(item.atlas) >= atlasCount))
        Fail(source, where2, "an image must name one of the package's atlases by index");
    const json& children = Array(node, "children", source, where2);
    item.children.reserve(children.size());
    for (size_t i = 0; i < children.size(); ++i)
        item.children.push_back(ParseChild(children[i], source, where2 + " child " + std::to_string(i)));
    const json& controllers = Array(node, "controllers", source, where2);
    for (size_t i = 0; i < controllers.size(); ++i) {
        std::string w = where2 + " controller " + std::to_string(i);
        if (!controllers[i].is_object()) Fail(source, w, "must be an object");
        UIControllerDescription c;
        c.name = Required(controllers[i], "name", source, w);
        Take(controllers[i], "pages", c.pages, source, w);
        Take(controllers[i], "selected", c.selected, source, w);
        // Must come before the range check: a controller without pages gets the single page "0",
        // so the default selection 0 is valid and no controller ends up without a page.
        if (c.pages.empty()) c.pages = {"0"};
        if (c.selected < 0 || static_cast<size_t>(c.selected) >= c.pages.size())
            Fail(source, w, "\"selected\" is not one of its pages");
        item.controllers.push_back(std::move(c));
    }
    const json& transitions = Array(node, "transitions", source, where2);
    for (size_t i = 0; i < transitions.size(); ++i) {
        std::string w = where2 + " transition " + std::to_string(i);
        if (!transitions[i].is_object()) Fail(source, w, "must be an object");
        item.transitions.push_back({Required(transitions[i], "name", source, w)});
    }
    return item;
}

// What one creation of the item makes itself, not counting the items its item children build.
struct Cost {
    size_t objects = 0;
    size_t text = 0;
};

// Example: an item with a graph child, an item child, a controller of two pages and a transition
// costs 1 + 1 + 0 + (1 + 2) + 1 = 6 objects. The item child's own strings still count towards the
// text here.
Cost OwnCost(const UIItemDescription& item) {
    Cost cost{1, item.name.size() + item.id.size() + item.title.size()};
    for (const auto& c : item.children) {
        if (c.type != "item") ++cost.objects;  // an item child is counted by the item it builds
        cost.text += c.name.size() + c.item.size() + c.text.size() + c.font.size() + c.url.size() +
                     (c.title ? c.title->size() : 0);
    }
    for (const auto& c : item.controllers) {
        cost.objects += 1 + c.pages.size();
        cost.text += c.name.size();
        for (const auto& page : c.pages) cost.text += page.size();
    }
    for (const auto& t : item.transitions) {
        ++cost.objects;
        cost.text += t.name.size();
    }
    return cost;
}

// a + b, held at `cap` (anything above a limit is as bad as limit + 1).
size_t CappedSum(size_t a, size_t b, size_t cap) { return std::min(cap, a + std::min(b, cap)); }

}  // namespace

const UIItemDescription* UIPackageDescription::Find(std::string_view ref) const {
    const std::string prefix = "ui://" + id;
    if (ref.size() >= prefix.size() && ref.compare(0, prefix.size(), prefix) == 0) {
        auto it = m_ById.find(ref.substr(prefix.size()));
        return it == m_ById.end() ? nullptr : &items[it->second];
    }
    auto byName = m_ByName.find(ref);
    auto byId = m_ById.find(ref);
    // items.size() stands for "not found". One item's name may equal another's id, and the lower
    // index then wins: if item 0 is named "x" and item 3 has id "x", "x" means item 0.
    size_t at = items.size();
    if (byName != m_ByName.end()) at = byName->second;
    if (byId != m_ById.end()) at = std::min(at, byId->second);
    return at < items.size() ? &items[at] : nullptr;
}

UIPackageDescription UIPackageDescription::Parse(std::string_view text, const std::string& source) {
    // Size and nesting limits are handed to the reader itself, so they apply before any of the
    // loops below run over the document.
    OutsideJson read = ReadOutsideJson(text, JsonLimits{kMaxUIDescriptionBytes, kMaxUIDescriptionJsonNesting});
    if (!read) Fail(source, "document", read.error);
    const json& doc = read.value;
    if (!doc.is_object()) Fail(source, "document", "not a JSON object");
    UIPackageDescription d;
    Take(doc, "format", d.format, source, "document");
    // A document without "format" passes, because the field starts at 1.
    if (d.format != 1) Fail(source, "document", "unsupported format " + std::to_string(d.format));
    d.id = Required(doc, "id", source, "document");
    d.name = Required(doc, "name", source, "document");
    // Atlases are read before items because ParseItem checks image indices against their number.
    const json& atlases = Array(doc, "atlases", source, "document");
    for (size_t i = 0; i < atlases.size(); ++i) {
        std::string w = "atlas " + std::to_string(i);
        if (!atlases[i].is_object()) Fail(source, w, "must be an object");
        UIAtlasDescription a;
        a.file = Required(atlases[i], "file", source, w);
        Take(atlases[i], "alpha", a.alpha, source, w);
        d.atlases.push_back(a);
    }
    const json& items = Array(doc, "items", source, "document");
    d.items.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        auto item = ParseItem(items[i], source, "item " + std::to_string(i), d.atlases.size());
        // The maps hold indices, not pointers, so they stay right while `items` grows and when the
        // description is copied or moved. Both entries are made before the item is moved from. Ids
        // and names are each unique among themselves, but not across the two maps.
        if (!d.m_ById.emplace(item.id, i).second)
            Fail(source, "item " + Quoted(item.name), "duplicate id \"" + QuoteOutside(item.id) + "\"");
        if (!d.m_ByName.emplace(item.name, i).second) Fail(source, "item " + Quoted(item.name), "duplicate name");
        d.items.push_back(std::move(item));
    }

    // Children must name items of this package, by the rule the builder follows them by (Find).
    std::vector<std::vector<size_t>> holds(d.items.size());  // the items each item's item children build
    // Runs after all items are read, so a child may refer to an item listed later.
    for (size_t i = 0; i < d.items.size(); ++i) {
        const UIItemDescription& item = d.items[i];
        for (const auto& child : item.children) {
            // Only item children and image children with an "item" are resolved here; a loader's
            // "url" is not checked.
            if (child.type != "item" && !(child.type == "image" && !child.item.empty())) continue;
            const std::string where = "item " + Quoted(item.name) + " child " + Quoted(child.name);
            const UIItemDescription* target = d.Find(child.item);
            if (!target) Fail(source, where, "unknown item \"" + QuoteOutside(child.item) + "\"");
            if (child.type == "image" && target->type != UIItemType::Image)
                Fail(source, where, "\"" + QuoteOutside(child.item) + "\" is not an image");
            if (child.type == "item" && target->type == UIItemType::Image)
                Fail(source, where, "an image is shown by an image child");
            // `items` no longer changes, so the distance from its start is the target's index. A
            // target used twice is entered twice, which makes its cost count twice. Image children
            // are left out because OwnCost already counts them.
            if (child.type == "item") holds[i].push_back(static_cast<size_t>(target - d.items.data()));
        }
    }

    // What creating each item builds, depth first without recursion: no item may hold itself, nest items deeper
    // than kMaxUIItemNesting, or make more than the limits of one creation.
    enum class Seen { No, Open, Done };
    // Open means the item is on the current path from the root, Done that its total and depth are
    // final.
    std::vector<Seen> seen(d.items.size(), Seen::No);
    std::vector<Cost> total(d.items.size());
    std::vector<size_t> depth(d.items.size(), 0);
    struct Frame {
        size_t item;
        size_t next = 0;  // the next of holds[item] to visit
    };
    std::vector<Frame> open;
    for (size_t root = 0; root < d.items.size(); ++root) {
        // Items finished under an earlier root are skipped, so each item is worked out once
        // however many others hold it.
        if (seen[root] != Seen::No) continue;
        seen[root] = Seen::Open;
        open.push_back({root});
        while (!open.empty()) {
            Frame& top = open.back();
            const size_t i = top.item;
            if (top.next < holds[i].size()) {
                // `next` advances before the push below, so the walk resumes at the following
                // child. The push may move the frames and leave `top` dangling, which is why the
                // indices are copied and the loop restarts right after it.
                const size_t j = holds[i][top.next++];
                // Meeting an Open item closes a loop: if A holds B and B holds A, the walk opens
                // A, then B, and finds A still open.
                if (seen[j] == Seen::Open) Fail(source, "item " + Quoted(d.items[j].name), "contains itself");
                if (seen[j] == Seen::No) {
                    // With 64 frames open, one more would make level 65. This also bounds the
                    // stack itself.
                    if (open.size() >= kMaxUIItemNesting)
                        Fail(source, "item " + Quoted(d.items[open.front().item].name),
                             "nests items more than " + std::to_string(kMaxUIItemNesting) + " levels deep");
                    seen[j] = Seen::Open;
                    open.push_back({j});
                }
                continue;
            }
            Cost cost = OwnCost(d.items[i]);
            size_t levels = 1;
            // Every item held here is Done, so its total and depth can be used. An item costing 1
            // itself and holding a 10-object item three times comes to 31.
            for (size_t j : holds[i]) {
                cost.objects = CappedSum(cost.objects, total[j].objects, kMaxUIObjectsPerCreation + 1);
                cost.text = CappedSum(cost.text, total[j].text, kMaxUITextBytesPerCreation + 1);
                levels = std::max(levels, depth[j] + 1);
            }
            const std::string where = "item " + Quoted(d.items[i].name);
            // The stack check above misses items that were already Done: a new item holding a
            // finished one of depth 64 has few frames open but 65 levels.
            if (levels > kMaxUIItemNesting)
                Fail(source, where, "nests items more than " + std::to_string(kMaxUIItemNesting) + " levels deep");
            // Limiting depth alone would not do: items that each hold two of the next make 1, 3, 7
            // objects and so on, passing 20000 at 15 levels. The sum stops at 20001, which is
            // still over the limit and so still refused.
            if (cost.objects > kMaxUIObjectsPerCreation)
                Fail(source, where, "builds more than " + std::to_string(kMaxUIObjectsPerCreation) + " objects");
            if (cost.text > kMaxUITextBytesPerCreation)
                Fail(source, where,
                     "builds more than " + std::to_string(kMaxUITextBytesPerCreation) + " bytes of text");
            total[i] = cost;
            depth[i] = levels;
            seen[i] = Seen::Done;
            open.pop_back();
        }
    }
    return d;
}

}  // namespace Engine::UI
