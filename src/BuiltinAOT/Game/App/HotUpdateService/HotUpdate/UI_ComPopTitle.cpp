/*
 * Creates the pop-up title item through the binder and binds its first two children as images,
 * relying on their order in the UI package staying the same.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_ComPopTitle.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_ComPopTitle> UI_ComPopTitle::CreateInstance() { return HotUpdateBinder::Create<UI_ComPopTitle>("ComPopTitle"); }

void UI_ComPopTitle::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIComponent::ConstructFromXML(xml);
    m_n43 = ChildAt<Engine::UI::UIImage>(0, "image");
    m_n44 = ChildAt<Engine::UI::UIImage>(1, "image");
}

}  // namespace HotUpdate
