#include "Engine/UI/UIButton.h"

#include "Engine/UI/UIPackageDescription.h"

namespace Engine::UI {

UIButton::UIButton() : UIComponent(UIObjectKind::Button) {}

void UIButton::ConstructFromXML(const UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    m_Title = xml.title;
}

bool UIButton::Click() {
    if (IsDisposed() || !m_Enabled || !VisibleInTree()) return false;
    auto self = weak_from_this().lock();  // a listener may free the screen that holds the button
    auto listeners = m_OnClick;           // or change the listeners
    for (auto& l : listeners) l();
    return true;
}

void UIButton::Dispose() {
    m_OnClick.clear();
    UIComponent::Dispose();
}

}  // namespace Engine::UI
