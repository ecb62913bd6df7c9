#pragma once
// A controller of a component: a named set of pages, one of them selected. Selecting a page that does not exist
// throws UIError(IndexOutOfRange). Listeners run on every change of the selection. Main thread.
#include <functional>
#include <string>
#include <vector>

namespace Engine::UI {

class UIController {
public:
    UIController(std::string name, std::vector<std::string> pages, int selected = 0);

    const std::string& Name() const { return m_Name; }
    int PageCount() const { return static_cast<int>(m_Pages.size()); }
    const std::vector<std::string>& Pages() const { return m_Pages; }
    int SelectedIndex() const { return m_Selected; }
    const std::string& SelectedPage() const { return m_Pages[static_cast<size_t>(m_Selected)]; }
    void SetSelectedIndex(int index);
    // Selects the page of that name; false (and no change) when there is none.
    bool SetSelectedPage(const std::string& page);
    void AddChangedListener(std::function<void(UIController&)> listener) { m_Listeners.push_back(std::move(listener)); }

private:
    std::string m_Name;
    std::vector<std::string> m_Pages;
    int m_Selected = 0;
    std::vector<std::function<void(UIController&)>> m_Listeners;
};

}  // namespace Engine::UI
