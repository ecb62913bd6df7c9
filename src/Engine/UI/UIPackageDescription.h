#pragma once
// The description of a UI package, read from its description file (our JSON format, docs/formats.md,
// "UI package description"): the package id and name, its atlas textures, and its items with their children,
// controllers and transitions. Parse() checks the whole document and refuses it with a UIError of kind
// BadDescription naming the bad member; nothing of a refused document is kept. Pure data; any thread.
#include <optional>
#include <string>
#include <string_view>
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

struct UIPackageDescription {
    int format = 1;
    std::string id;
    std::string name;
    std::vector<UIAtlasDescription> atlases;
    std::vector<UIItemDescription> items;

    // Throws UIError(BadDescription) naming the package (as `source`) and the member at fault.
    static UIPackageDescription Parse(std::string_view text, const std::string& source);
};

}  // namespace Engine::UI
