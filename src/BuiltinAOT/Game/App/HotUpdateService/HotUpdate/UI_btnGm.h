#pragma once
// The launcher UI package's item "btnGm" (button) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIButton.h"
#include "Engine/UI/UIImage.h"

namespace HotUpdate {

class UI_btnGm : public Engine::UI::UIButton {
public:
    static constexpr const char* URL = "ui://lhqzzdhtrzlax";

    Engine::UI::UIController* m_c1 = nullptr;
    Engine::UI::UIImage* m_Bg = nullptr;

    // The item "btnGm" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_btnGm> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
