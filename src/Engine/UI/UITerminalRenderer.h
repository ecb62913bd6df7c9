#pragma once
// Draws a UI tree as text for a terminal: one line per visible object, indented by depth, the root's children
// by sorting order (each headed by its order and name). Texts show what the field shows (bold runs between
// '*'); progress bars as a bar of 20 cells with "value/max"; buttons as "[title]", with "(disabled)" when
// disabled; loaders by the name of the item they show; graphs by the scene object they host. Hidden objects
// and everything below them are left out. Main thread only.
#include <ostream>
#include <string>

namespace Engine::UI {

class UIComponent;
class UIObject;

class UITerminalRenderer {
public:
    static void Draw(const UIComponent& root, std::ostream& out);
    static std::string DrawToString(const UIComponent& root);
    // Draws the running player's root; draws "(no UI)" when no player runs.
    static void DrawCurrentRoot(std::ostream& out);

    // One object's line without indentation ("button btnLeft [Retry]").
    static std::string Describe(const UIObject& object);
};

}  // namespace Engine::UI
