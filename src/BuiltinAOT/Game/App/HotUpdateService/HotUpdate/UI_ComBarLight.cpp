/*
 * Creates the bar-light item through the binder and binds its single image, child 0, once the base
 * class has processed the item description.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_ComBarLight.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_ComBarLight> UI_ComBarLight::CreateInstance() { return HotUpdateBinder::Create<UI_ComBarLight>("ComBarLight"); }

void UI_ComBarLight::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    m_bar = ChildAt<Engine::UI::UIImage>(0, "image");
}

}  // namespace HotUpdate
