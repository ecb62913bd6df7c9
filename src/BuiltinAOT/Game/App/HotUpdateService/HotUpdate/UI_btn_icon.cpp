/*
 * Creates the btn_icon item through HotUpdateBinder and, after the button base has been
 * constructed, binds child 0, which has to be a loader.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btn_icon.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_btn_icon> UI_btn_icon::CreateInstance() { return HotUpdateBinder::Create<UI_btn_icon>("btn_icon"); }

void UI_btn_icon::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIButton::ConstructFromXML(xml);
    m_icon = ChildAt<Engine::UI::UILoader>(0, "loader");
}

}  // namespace HotUpdate
