/*
 * Creates the UINetworkOutage item, which PanelHotUpdateView shows as its network hint, and binds
 * its parts by fixed index during construction.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_UINetworkOutage.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_UINetworkOutage> UI_UINetworkOutage::CreateInstance() { return HotUpdateBinder::Create<UI_UINetworkOutage>("UINetworkOutage"); }

void UI_UINetworkOutage::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    // There is no mask child here, so the loader sits at 0, not at 1 as in UI_NetLoading.
    m__icon = ChildAt<Engine::UI::UILoader>(0, "loader");
    m__holder = ChildAt<Engine::UI::UIGraph>(1, "graph");
    m_bat_revolve = GetTransitionAt(0);
    m_bat_hide = GetTransitionAt(1);
}

}  // namespace HotUpdate
