#pragma once
// The launcher UI package's item "btn_icon" (button) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIButton.h"
#include "Engine/UI/UILoader.h"

namespace HotUpdate {

class UI_btn_icon : public Engine::UI::UIButton {
public:
    static constexpr const char* URL = "ui://lhqzzdhtloi910";

    Engine::UI::UILoader* m_icon = nullptr;

    // The item "btn_icon" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_btn_icon> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
