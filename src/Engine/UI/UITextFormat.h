#pragma once
// The text format of a text field: font name (empty: the toolkit's default font), size, bold, colour.
// A plain value; the field that owns it writes the bold flag back when the bold-only font rule applies.
#include <string>

namespace Engine::UI {

struct UITextFormat {
    std::string font;  // empty: the toolkit's default font
    int size = 24;
    bool bold = false;
    std::string color = "#ffffff";
};

}  // namespace Engine::UI
