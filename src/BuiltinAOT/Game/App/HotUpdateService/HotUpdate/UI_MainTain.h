#pragma once
// The launcher UI package's item "MainTain" (component) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btnClose.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btn_loading.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_itemText.h"
#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIImage.h"
#include "Engine/UI/UIList.h"
#include "Engine/UI/UILoader.h"
#include "Engine/UI/UITextField.h"

namespace HotUpdate {

class UI_MainTain : public Engine::UI::UIComponent {
public:
    static constexpr const char* URL = "ui://lhqzzdhtloi9z";

    Engine::UI::UIController* m_c1 = nullptr;
    Engine::UI::UILoader* m_bgMask = nullptr;
    Engine::UI::UIImage* m_bg = nullptr;
    UI_itemText* m_content = nullptr;
    Engine::UI::UIList* m__btnIconList = nullptr;
    Engine::UI::UITextField* m__residueText = nullptr;
    Engine::UI::UITextField* m__timeText = nullptr;
    Engine::UI::UITextField* m__descText = nullptr;
    UI_btnClose* m_btnClose = nullptr;
    Engine::UI::UITextField* m_titleName = nullptr;
    UI_btn_loading* m_btnRight = nullptr;
    UI_btn_loading* m_btnLeft = nullptr;

    // The item "MainTain" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_MainTain> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
