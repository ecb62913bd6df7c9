/*
 * Creates the NetLoading item through HotUpdateBinder and, during construction, points its fields
 * at children and transitions by fixed index, so reordering the item's parts means changing the
 * indexes here.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_NetLoading.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_NetLoading> UI_NetLoading::CreateInstance() { return HotUpdateBinder::Create<UI_NetLoading>("NetLoading"); }

void UI_NetLoading::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    // The base goes first, because the lookups below need its children and transitions in place.
    UIComponent::ConstructFromXML(xml);
    m__mask = ChildAt<Engine::UI::UIGraph>(0, "graph");
    m__icon = ChildAt<Engine::UI::UILoader>(1, "loader");
    m__holder = ChildAt<Engine::UI::UIGraph>(2, "graph");
    m__txtConnect = ChildAt<Engine::UI::UITextField>(3, "text field");
    m_bat_revolve = GetTransitionAt(0);
    m_bat_hide = GetTransitionAt(1);
}

}  // namespace HotUpdate
