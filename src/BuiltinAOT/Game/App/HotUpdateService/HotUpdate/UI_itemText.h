#pragma once
// The launcher UI package's item "itemText" (component) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIRichTextField.h"

namespace HotUpdate {

class UI_itemText : public Engine::UI::UIComponent {
public:
    static constexpr const char* URL = "ui://lhqzzdhtf5y414";

    Engine::UI::UIController* m_c1 = nullptr;
    Engine::UI::UIRichTextField* m_title = nullptr;

    // The item "itemText" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_itemText> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
