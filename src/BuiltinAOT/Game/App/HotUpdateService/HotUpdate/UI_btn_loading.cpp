/*
 * Creates the btn_loading item and binds three controllers and a nested UI_ComRedDot by fixed
 * index during construction.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btn_loading.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_btn_loading> UI_btn_loading::CreateInstance() { return HotUpdateBinder::Create<UI_btn_loading>("btn_loading"); }

void UI_btn_loading::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIButton::ConstructFromXML(xml);
    // Binding starts at controller 1, so m_c1 is not the item's first controller.
    m_c1 = GetControllerAt(1);
    m_c2 = GetControllerAt(2);
    m_c3 = GetControllerAt(3);
    m__comRedDot = ChildAt<UI_ComRedDot>(2, "UI_ComRedDot");
}

}  // namespace HotUpdate
