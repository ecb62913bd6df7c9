#pragma once
// The launcher UI package's item "ComRedDot" (component) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UILoader.h"
#include "Engine/UI/UITextField.h"

namespace HotUpdate {

class UI_ComRedDot : public Engine::UI::UIComponent {
public:
    static constexpr const char* URL = "ui://lhqzzdhto7ns3a";

    Engine::UI::UIController* m_c1 = nullptr;
    Engine::UI::UILoader* m_icon = nullptr;
    Engine::UI::UILoader* m__loaderHotdotIcon = nullptr;
    Engine::UI::UITextField* m_title = nullptr;

    // The item "ComRedDot" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_ComRedDot> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
