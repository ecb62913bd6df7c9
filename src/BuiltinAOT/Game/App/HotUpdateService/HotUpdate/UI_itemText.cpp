/*
 * Creates the itemText item through HotUpdateBinder and, once the base component has been
 * constructed, binds its first controller and its first child, a rich-text field.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_itemText.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_itemText> UI_itemText::CreateInstance() { return HotUpdateBinder::Create<UI_itemText>("itemText"); }

void UI_itemText::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    m_c1 = GetControllerAt(0);
    m_title = ChildAt<Engine::UI::UIRichTextField>(0, "rich-text field");
}

}  // namespace HotUpdate
