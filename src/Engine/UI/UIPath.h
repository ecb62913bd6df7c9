#pragma once
// Finds UI objects by path and presses buttons by path, as a person at the terminal would: a path is child
// names from the root down, '/' between them ("Alert/btnLeft"). At the root the topmost visible child of that
// name is taken (the one drawn last); below it the first child of that name. Main thread only.
#include <string>

namespace Engine::UI {

class UIComponent;
class UIObject;

class UIPath {
public:
    // The visible object at the path, or nullptr.
    static UIObject* Find(const UIComponent& root, const std::string& path);
    // Presses the button at the path: true when it is a visible, enabled button whose listeners ran.
    static bool Click(const UIComponent& root, const std::string& path);
};

}  // namespace Engine::UI
