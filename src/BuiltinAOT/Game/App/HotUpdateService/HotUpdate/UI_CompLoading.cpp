/*
 * Creates the loading item through the binder and binds one loader from it.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_CompLoading.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_CompLoading> UI_CompLoading::CreateInstance() { return HotUpdateBinder::Create<UI_CompLoading>("CompLoading"); }

void UI_CompLoading::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    // The loader is the second child; child 0 is left without a field.
    m__loaderSpecialEffect = ChildAt<Engine::UI::UILoader>(1, "loader");
}

}  // namespace HotUpdate
