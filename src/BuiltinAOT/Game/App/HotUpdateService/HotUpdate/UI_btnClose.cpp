/*
 * Creates the btnClose item through HotUpdateBinder and, after the button base has been
 * constructed, binds child 0, which has to be a graph.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btnClose.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_btnClose> UI_btnClose::CreateInstance() { return HotUpdateBinder::Create<UI_btnClose>("btnClose"); }

void UI_btnClose::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIButton::ConstructFromXML(xml);
    m_bg = ChildAt<Engine::UI::UIGraph>(0, "graph");
}

}  // namespace HotUpdate
