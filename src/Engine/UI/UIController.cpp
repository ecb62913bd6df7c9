/*
 * Keeps one valid page selected and tells the listeners when the selection moves.
 */
#include "Engine/UI/UIController.h"

#include "Engine/UI/UIError.h"

namespace Engine::UI {

UIController::UIController(std::string name, std::vector<std::string> pages, int selected)
    : m_Name(std::move(name)), m_Pages(std::move(pages)) {
    // SelectedPage() indexes the list unchecked, so there must be at least one page.
    if (m_Pages.empty()) m_Pages.push_back("0");
    SetSelectedIndex(selected);
}

void UIController::SetSelectedIndex(int index) {
    if (index < 0 || index >= PageCount())
        throw UIError(UIErrorKind::IndexOutOfRange,
                      "controller '" + m_Name + "' has no page " + std::to_string(index));
    bool changed = index != m_Selected;
    m_Selected = index;
    if (!changed) return;
    // A listener may add another or select again, so the calls run over a copy that cannot be
    // reallocated under them.
    auto listeners = m_Listeners;
    for (auto& l : listeners) l(*this);
}

bool UIController::SetSelectedPage(const std::string& page) {
    for (int i = 0; i < PageCount(); ++i)
        if (m_Pages[static_cast<size_t>(i)] == page) {
            SetSelectedIndex(i);
            return true;
        }
    return false;
}

}  // namespace Engine::UI
