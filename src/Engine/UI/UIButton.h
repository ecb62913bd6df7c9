#pragma once
// A button: a component with a title, an enabled flag and click listeners. Click() is what a user's press does:
// it runs the listeners in the order added, and does nothing for a button that is disabled, hidden (itself or a
// parent) or disposed. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "Engine/UI/UIComponent.h"

namespace Engine::UI {

class UIButton : public UIComponent {
public:
    UIButton();

    void ConstructFromXML(const UIItemDescription& xml) override;

    const std::string& Title() const { return m_Title; }
    void SetTitle(std::string title) { m_Title = std::move(title); }
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    void AddClickListener(std::function<void()> listener) { m_OnClick.push_back(std::move(listener)); }
    void ClearClickListeners() { m_OnClick.clear(); }
    // A press: true when the listeners ran.
    bool Click();

    void Dispose() override;

private:
    std::string m_Title;
    bool m_Enabled = true;
    std::vector<std::function<void()>> m_OnClick;
};

}  // namespace Engine::UI
