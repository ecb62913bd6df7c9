/*
 * Walks the component tree one name at a time and gives up when a step is missing, hidden or not a
 * component; a click is the same lookup followed by a button check.
 */
#include "Engine/UI/UIPath.h"

#include <sstream>
#include <vector>

#include "Engine/UI/UIButton.h"

namespace Engine::UI {

UIObject* UIPath::Find(const UIComponent& root, const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream s(path);
    for (std::string part; std::getline(s, part, '/');)
        if (!part.empty()) parts.push_back(part);
    if (parts.empty()) return nullptr;
    UIObject* current = nullptr;
    const auto& top = root.Children();
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        if ((*it)->Name() == parts[0] && (*it)->Visible()) {
            current = it->get();
            break;
        }
    for (size_t i = 1; current && i < parts.size(); ++i) {
        auto* c = dynamic_cast<UIComponent*>(current);
        current = c ? c->GetChild(parts[i]) : nullptr;
        // Unlike at the root, a hidden match ends the search.
        if (current && !current->Visible()) current = nullptr;
    }
    return current;
}

bool UIPath::Click(const UIComponent& root, const std::string& path) {
    auto* button = dynamic_cast<UIButton*>(Find(root, path));
    return button && button->Click();
}

}  // namespace Engine::UI
