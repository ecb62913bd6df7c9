/*
 * Creates the loading-effect item through the binder and binds its first three children as graphs.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_LoadingEffect.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_LoadingEffect> UI_LoadingEffect::CreateInstance() { return HotUpdateBinder::Create<UI_LoadingEffect>("LoadingEffect"); }

void UI_LoadingEffect::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    // The base call comes first because the lookups below need the children to be in place
    // already.
    UIComponent::ConstructFromXML(xml);
    m__graphEyeL = ChildAt<Engine::UI::UIGraph>(0, "graph");
    m__graphEyeR = ChildAt<Engine::UI::UIGraph>(1, "graph");
    m__graphSmoke = ChildAt<Engine::UI::UIGraph>(2, "graph");
}

}  // namespace HotUpdate
