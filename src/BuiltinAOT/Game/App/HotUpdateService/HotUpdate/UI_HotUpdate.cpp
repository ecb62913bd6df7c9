/*
 * Creates the main hot-update screen through the binder and binds its background, progress
 * display, version texts and buttons by child position. Its effect, progress bar and buttons are
 * package classes themselves, so they must be registered before this screen is created.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_HotUpdate.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_HotUpdate> UI_HotUpdate::CreateInstance() { return HotUpdateBinder::Create<UI_HotUpdate>("HotUpdate"); }

void UI_HotUpdate::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    // Binding starts at 1 because child 0 has no field; from here the indices run without a gap to
    // 13.
    m__bg = ChildAt<Engine::UI::UILoader>(1, "loader");
    m_bgMask = ChildAt<Engine::UI::UIGraph>(2, "graph");
    m__loadingEffect = ChildAt<UI_LoadingEffect>(3, "UI_LoadingEffect");
    m_progressBar = ChildAt<UI_progressBar>(4, "UI_progressBar");
    m_txtUp = ChildAt<Engine::UI::UITextField>(5, "text field");
    m_txtProg = ChildAt<Engine::UI::UITextField>(6, "text field");
    m_textDown = ChildAt<Engine::UI::UITextField>(7, "text field");
    m_gmBtn = ChildAt<UI_btnGm>(8, "UI_btnGm");
    m__txtPkgVersion = ChildAt<Engine::UI::UITextField>(9, "text field");
    m__txtResVersion = ChildAt<Engine::UI::UITextField>(10, "text field");
    m__loaderTitle = ChildAt<Engine::UI::UILoader>(11, "loader");
    m__btnSwitchAccount = ChildAt<UI_btnGm>(12, "UI_btnGm");
    m__btnRepair = ChildAt<UI_btnGm>(13, "UI_btnGm");
}

}  // namespace HotUpdate
