/*
 * Creates the red-dot item through the binder and binds one controller, two loaders and a text
 * field.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_ComRedDot.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_ComRedDot> UI_ComRedDot::CreateInstance() { return HotUpdateBinder::Create<UI_ComRedDot>("ComRedDot"); }

void UI_ComRedDot::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    // Controllers are indexed separately from children, so index 0 here and on the next line do
    // not clash.
    m_c1 = GetControllerAt(0);
    m_icon = ChildAt<Engine::UI::UILoader>(0, "loader");
    m__loaderHotdotIcon = ChildAt<Engine::UI::UILoader>(1, "loader");
    m_title = ChildAt<Engine::UI::UITextField>(2, "text field");
}

}  // namespace HotUpdate
