/*
 * Turns the JSON text of a package description into plain structs and throws at the first fault it
 * meets. Parse reads the head, then the atlases, then the items, since an image item's atlas index
 * is checked against the number of atlases already read. ParseItem and ParseChild judge what a
 * single node can show; references between items wait until all items are read, so a child may
 * name an item that stands later in the document. The search for items that contain themselves
 * runs last and relies on those references having been resolved.
 */
#include "Engine/UI/UIPackageDescription.h"

#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "Engine/UI/UIError.h"

namespace Engine::UI {

// Gives the same words that ParseItem accepts for "type". The return after the switch serves a
// value outside the enum.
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

// Being noreturn, it lets callers go on after a failed check without an else. A message reads: UI
// package description 'Main': item 'ok' child 0: must be an object.
[[noreturn]] void Fail(const std::string& source, const std::string& where, const std::string& why) {
    throw UIError(UIErrorKind::BadDescription, "UI package description '" + source + "': " + where + ": " + why);
}

// Reads an optional member of the expected JSON kind into `out`.
template <class T>
void Take(const json& node, const char* key, T& out, const std::string& source, const std::string& where) {
    auto it = node.find(key);
    // An absent or null member leaves `out` as it was, so the default set by the caller or the
    // struct stands, such as a font size of 24.
    if (it == node.end() || it->is_null()) return;
    try {
        out = it->get<T>();
    } catch (const json::exception&) {
        Fail(source, where, std::string("member \"") + key + "\" has the wrong kind");
    }
}

std::string Required(const json& node, const char* key, const std::string& source, const std::string& where) {
    auto it = node.find(key);
    // The order of the tests matters: the text is only fetched once the member is known to exist
    // and to be a string.
    if (it == node.end() || !it->is_string() || it->get<std::string>().empty())
        Fail(source, where, std::string("member \"") + key + "\" must be a non-empty text");
    return it->get<std::string>();
}

const json& Array(const json& node, const char* key, const std::string& source, const std::string& where) {
    // Static because the function returns a reference: the empty array must outlive the call.
    // Otherwise the result points into `node` and is valid only while that document lives.
    static const json empty = json::array();
    auto it = node.find(key);
    if (it == node.end() || it->is_null()) return empty;
    if (!it->is_array()) Fail(source, where, std::string("member \"") + key + "\" must be an array");
    return *it;
}

const std::set<std::string> kChildTypes = {"graph", "image", "loader", "text", "richtext", "list", "item"};

UIChildDescription ParseChild(const json& node, const std::string& source, const std::string& where) {
    if (!node.is_object()) Fail(source, where, "must be an object");
    UIChildDescription c;
    c.name = Required(node, "name", source, where);
    Take(node, "item", c.item, source, where);
    // Naming an item makes the child an "item" unless "type" says otherwise:
    // {"name":"a","item":"b"} is an instance of b, and adding "type":"image" makes it an image
    // showing b. With neither member the type stays empty and is refused below.
    c.type = c.item.empty() ? "" : "item";
    Take(node, "type", c.type, source, where);
    if (!kChildTypes.count(c.type)) Fail(source, where, "unknown child type \"" + c.type + "\"");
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
    // The test for presence keeps "not given" apart from "given": without the member the optional
    // stays unset, while an empty title is stored as a real value. The same goes for value and
    // max.
    if (node.contains("title")) {
        std::string t;
        Take(node, "title", t, source, where);
        c.title = t;
    }
    if (node.contains("value")) {
        double v = 0;
        Take(node, "value", v, source, where);
        c.value = v;
    }
    if (node.contains("max")) {
        double v = 0;
        Take(node, "max", v, source, where);
        c.max = v;
    }
    return c;
}

UIItemDescription ParseItem(const json& node, const std::string& source, const std::string& where,
                            size_t atlasCount) {
    if (!node.is_object()) Fail(source, where, "must be an object");
    UIItemDescription item;
    item.id = Required(node, "id", source, where);
    item.name = Required(node, "name", source, where);
    // From here on messages name the item instead of its index, which is easier to find in the
    // document.
    std::string where2 = "item '" + item.name + "'";
    std::string type = "component";
    Take(node, "type", type, source, where2);
    if (type == "component") item.type = UIItemType::Component;
    else if (type == "button") item.type = UIItemType::Button;
    else if (type == "progressBar") item.type = UIItemType::ProgressBar;
    else if (type == "image") item.type = UIItemType::Image;
    else Fail(source, where2, "unknown item type \"" + type + "\"");
    Take(node, "width", item.width, source, where2);
    Take(node, "height", item.height, source, where2);
    Take(node, "title", item.title, source, where2);
    Take(node, "value", item.value, source, where2);
    Take(node, "max", item.max, source, where2);
    Take(node, "atlas", item.atlas, source, where2);
    // The sign is tested before the cast, which would turn -1 into a huge number. As -1 is also
    // the default, an image without "atlas" is refused; with two atlases only 0 and 1 pass. For
    // other item types the index is not checked.
    if (item.type == UIItemType::Image && (item.atlas < 0 || static_cast<size_t>(item.atlas) >= atlasCount))
        Fail(source, where2, "an image must name one of the package's atlases by index");
    const json& children = Array(node, "children", source, where2);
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
        // A controller without pages gets the single page "0", so `selected` always points at an
        // existing page. The default 0 then passes, while "selected": 1 is refused.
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

}  // namespace

UIPackageDescription UIPackageDescription::Parse(std::string_view text, const std::string& source) {
    // The last argument turns off the library's exceptions; malformed text comes back as a
    // discarded value, which the next line reports in our own error type.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) Fail(source, "document", "not JSON");
    if (!doc.is_object()) Fail(source, "document", "not a JSON object");
    UIPackageDescription d;
    Take(doc, "format", d.format, source, "document");
    // A document without "format" passes, because the struct starts at 1.
    if (d.format != 1) Fail(source, "document", "unsupported format " + std::to_string(d.format));
    d.id = Required(doc, "id", source, "document");
    d.name = Required(doc, "name", source, "document");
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
    std::set<std::string> ids, names;
    for (size_t i = 0; i < items.size(); ++i) {
        auto item = ParseItem(items[i], source, "item " + std::to_string(i), d.atlases.size());
        // Ids and names are kept in separate sets, so one item's name may equal another's id. A
        // reference matching both goes to the item listed first.
        if (!ids.insert(item.id).second) Fail(source, "item '" + item.name + "'", "duplicate id \"" + item.id + "\"");
        if (!names.insert(item.name).second) Fail(source, "item '" + item.name + "'", "duplicate name");
        d.items.push_back(std::move(item));
    }
    // Item children must name items of this package (by name, id or address), and no item may contain itself.
    auto find = [&](const std::string& ref) -> const UIItemDescription* {
        std::string prefix = "ui://" + d.id;
        for (auto& it : d.items)
            if (it.name == ref || it.id == ref || prefix + it.id == ref) return &it;
        return nullptr;
    };
    for (auto& item : d.items)
        for (auto& child : item.children) {
            // Only "item" children, and images that name an item, are resolved here. An image may
            // leave its item out, and a loader's url is not looked up.
            if (child.type != "item" && !(child.type == "image" && !child.item.empty())) continue;
            const UIItemDescription* target = find(child.item);
            if (!target) Fail(source, "item '" + item.name + "' child '" + child.name + "'", "unknown item \"" + child.item + "\"");
            if (child.type == "image" && target->type != UIItemType::Image)
                Fail(source, "item '" + item.name + "' child '" + child.name + "'", "\"" + child.item + "\" is not an image");
            if (child.type == "item" && target->type == UIItemType::Image)
                Fail(source, "item '" + item.name + "' child '" + child.name + "'", "an image is shown by an image child");
        }
    // Cycle check: depth-first over item children.
    std::vector<int> state(d.items.size(), 0);
    // States: 0 not visited, 1 on the path being walked, 2 finished. Reaching a 1 means the path
    // leads back to itself: if a holds b and b holds a, visiting a marks it 1, then b finds it and
    // is named in the error. An item used twice is fine, since it is already 2 the second time. A
    // std::function is used so that the lambda can call itself.
    std::function<void(size_t)> visit = [&](size_t i) {
        state[i] = 1;
        for (auto& child : d.items[i].children) {
            if (child.type != "item") continue;
            // The pointer's distance from the start of the list is the item's index. It cannot be
            // null here, as the loop above refused unknown items.
            size_t j = static_cast<size_t>(find(child.item) - d.items.data());
            if (state[j] == 1) Fail(source, "item '" + d.items[i].name + "'", "contains itself");
            if (state[j] == 0) visit(j);
        }
        state[i] = 2;
    };
    for (size_t i = 0; i < d.items.size(); ++i)
        if (state[i] == 0) visit(i);
    return d;
}

}  // namespace Engine::UI
