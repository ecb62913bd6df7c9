#pragma once
// The description of a UI package, read from its description file (our JSON format, docs/formats.md,
// "UI package description"): the package id and name, its atlas textures, and its items with their children,
// controllers and transitions. Parse() checks the whole document and refuses it with a UIError of kind
// BadDescription naming the bad member; nothing of a refused document is kept. The description file comes from
// outside the process, so Parse() also bounds it before anything is built from it: its size and JSON nesting
// while it is read, strict numbers, and what building any one item would take (items nested in items, the
// objects and the text one creation makes), each limit below. Find() is the one rule by which an item's
// reference to another item is followed, for the checks here and for the builder (UIPackage). Pure data; any
// thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <map>
#include <vector>

namespace Engine::UI {

// What an item of a package is.
enum class UIItemType { Component, Button, ProgressBar, Image };

const char* ToString(UIItemType type);

// A child as the item lists it. `type` is "graph", "image", "loader", "text", "richtext", "list", or "item"
// (an instance of another item of the package, named by `item`).
struct UIChildDescription {
    std::string name;
    std::string type;
    std::string item;  // "item": the item's name, id or "ui://" address; "image": the image item shown
    bool visible = true;
    float x = 0, y = 0, width = 0, height = 0;
    // Text fields.
    std::string text;
    std::string font;
    int fontSize = 24;
    bool bold = false;
    // Loaders: the "ui://" address or the name of the image item shown, empty for none.
    std::string url;
    // Buttons (an instance of a button item): a title replacing the item's own.
    std::optional<std::string> title;
    // Progress bars: value and maximum replacing the item's own.
    std::optional<double> value, max;
};

struct UIControllerDescription {
    std::string name;
    std::vector<std::string> pages;
    int selected = 0;
};

struct UITransitionDescription {
    std::string name;
};

struct UIItemDescription {
    std::string id;  // unique in the package; the item's address is "ui://" + package id + id
    std::string name;
    UIItemType type = UIItemType::Component;
    float width = 0, height = 0;
    std::vector<UIChildDescription> children;
    std::vector<UIControllerDescription> controllers;
    std::vector<UITransitionDescription> transitions;
    std::string title;            // buttons
    double value = 0, max = 100;  // progress bars
    int atlas = -1;               // images: index into the package's atlases
};

struct UIAtlasDescription {
    std::string file;    // the texture's resource name the loader is asked for
    bool alpha = false;  // a separate alpha texture "<file>!a" is asked for too
};

// What a description may hold (docs/formats.md, "UI package description", says why each is what it is).
// The description file's size, and how deep its JSON arrays and objects nest.
inline constexpr size_t kMaxUIDescriptionBytes = 4 * 1024 * 1024;
inline constexpr size_t kMaxUIDescriptionJsonNesting = 32;
// How many levels of items within items one creation builds (an item without item children is one level).
inline constexpr size_t kMaxUIItemNesting = 64;
// What one creation of an item makes at most: objects (the item's own, each child's, and so on down the items
// it holds, plus their controllers, controller pages and transitions), and bytes of text copied into them
// (names, texts, fonts, addresses, titles, page names).
inline constexpr size_t kMaxUIObjectsPerCreation = 20000;
inline constexpr size_t kMaxUITextBytesPerCreation = 4 * 1024 * 1024;

struct UIPackageDescription {
    int format = 1;
    std::string id;
    std::string name;
    std::vector<UIAtlasDescription> atlases;
    std::vector<UIItemDescription> items;

    // Throws UIError(BadDescription) naming the package (as `source`) and the member at fault.
    static UIPackageDescription Parse(std::string_view text, const std::string& source);

    // The item a reference names, or nullptr: a reference that starts with "ui://" + the package id is an
    // address and names the item of that id; any other names the first item (in the package's order) of that
    // name or id. Only for a description made by Parse().
    const UIItemDescription* Find(std::string_view ref) const;

private:
    std::map<std::string, size_t, std::less<>> m_ByName, m_ById;  // index into `items`
};

}  // namespace Engine::UI
