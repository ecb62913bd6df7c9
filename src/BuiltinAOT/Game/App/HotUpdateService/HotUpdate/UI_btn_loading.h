#pragma once
// The launcher UI package's item "btn_loading" (button) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_ComRedDot.h"
#include "Engine/UI/UIButton.h"

namespace HotUpdate {

class UI_btn_loading : public Engine::UI::UIButton {
public:
    static constexpr const char* URL = "ui://lhqzzdhtltcr3p";

    Engine::UI::UIController* m_c1 = nullptr;
    Engine::UI::UIController* m_c2 = nullptr;
    Engine::UI::UIController* m_c3 = nullptr;
    UI_ComRedDot* m__comRedDot = nullptr;

    // The item "btn_loading" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_btn_loading> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
