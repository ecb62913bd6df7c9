/*
 * Creates the progressBar item and binds children 2 and 4, the two graphs into which
 * PanelHotUpdateView::LoadEffects later hangs its effect objects.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_progressBar.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_progressBar> UI_progressBar::CreateInstance() { return HotUpdateBinder::Create<UI_progressBar>("progressBar"); }

void UI_progressBar::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIProgressBar::ConstructFromXML(xml);
    m__holder = ChildAt<Engine::UI::UIGraph>(2, "graph");
    m__holderPro = ChildAt<Engine::UI::UIGraph>(4, "graph");
}

}  // namespace HotUpdate
