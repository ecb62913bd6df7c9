/*
 * Creates the alert dialog through the binder and fills its typed fields from child positions, so
 * reordering children in the UI package requires changing the indices here.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_Alert.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_Alert> UI_Alert::CreateInstance() { return HotUpdateBinder::Create<UI_Alert>("Alert"); }

void UI_Alert::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    m_c1 = GetControllerAt(0);
    m_bgMask = ChildAt<Engine::UI::UILoader>(0, "loader");
    m_bg = ChildAt<Engine::UI::UILoader>(1, "loader");
    m_titlebg = ChildAt<Engine::UI::UIComponent>(2, "component");
    m_btnClose = ChildAt<UI_btnClose>(3, "UI_btnClose");
    // Index 4 is skipped because that child has no field; the numbers are positions in the item,
    // not a running count of fields.
    m_content = ChildAt<Engine::UI::UITextField>(5, "text field");
    m_titleName = ChildAt<Engine::UI::UITextField>(6, "text field");
    m_btnRight = ChildAt<UI_btn_loading>(7, "UI_btn_loading");
    m_btnLeft = ChildAt<UI_btn_loading>(8, "UI_btn_loading");
}

}  // namespace HotUpdate
