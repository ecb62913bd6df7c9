#pragma once
// The launcher UI package's item "Alert" (component) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btnClose.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btn_loading.h"
#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UILoader.h"
#include "Engine/UI/UITextField.h"

namespace HotUpdate {

class UI_Alert : public Engine::UI::UIComponent {
public:
    static constexpr const char* URL = "ui://lhqzzdhtf5y415";

    Engine::UI::UIController* m_c1 = nullptr;
    Engine::UI::UILoader* m_bgMask = nullptr;
    Engine::UI::UILoader* m_bg = nullptr;
    Engine::UI::UIComponent* m_titlebg = nullptr;
    UI_btnClose* m_btnClose = nullptr;
    Engine::UI::UITextField* m_content = nullptr;
    Engine::UI::UITextField* m_titleName = nullptr;
    UI_btn_loading* m_btnRight = nullptr;
    UI_btn_loading* m_btnLeft = nullptr;

    // The item "Alert" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_Alert> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
