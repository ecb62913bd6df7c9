/*
 * Creates the maintenance dialog through the binder and binds its controller, texts, icon list and
 * buttons by child position. The content item and the buttons are package classes, so their
 * registrations must exist before the dialog is created.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_MainTain.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_MainTain> UI_MainTain::CreateInstance() { return HotUpdateBinder::Create<UI_MainTain>("MainTain"); }

void UI_MainTain::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    m_c1 = GetControllerAt(0);
    m_bgMask = ChildAt<Engine::UI::UILoader>(0, "loader");
    m_bg = ChildAt<Engine::UI::UIImage>(1, "image");
    // Child 2 has no field, so the index jumps from 1 to 3; child 10 is passed over the same way
    // before the right button.
    m_content = ChildAt<UI_itemText>(3, "UI_itemText");
    m__btnIconList = ChildAt<Engine::UI::UIList>(4, "list");
    m__residueText = ChildAt<Engine::UI::UITextField>(5, "text field");
    m__timeText = ChildAt<Engine::UI::UITextField>(6, "text field");
    m__descText = ChildAt<Engine::UI::UITextField>(7, "text field");
    m_btnClose = ChildAt<UI_btnClose>(8, "UI_btnClose");
    m_titleName = ChildAt<Engine::UI::UITextField>(9, "text field");
    m_btnRight = ChildAt<UI_btn_loading>(11, "UI_btn_loading");
    m_btnLeft = ChildAt<UI_btn_loading>(12, "UI_btn_loading");
}

}  // namespace HotUpdate
