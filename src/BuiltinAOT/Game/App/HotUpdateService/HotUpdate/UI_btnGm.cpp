/*
 * Creates the btnGm item and binds one controller and one image; both use index 0 because
 * controllers and children are looked up separately.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btnGm.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

namespace HotUpdate {

std::shared_ptr<UI_btnGm> UI_btnGm::CreateInstance() { return HotUpdateBinder::Create<UI_btnGm>("btnGm"); }

void UI_btnGm::ConstructFromXML(const Engine::UI::UIItemDescription& xml) {
    UIButton::ConstructFromXML(xml);
    m_c1 = GetControllerAt(0);
    m_Bg = ChildAt<Engine::UI::UIImage>(0, "image");
}

}  // namespace HotUpdate
