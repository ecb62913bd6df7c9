#pragma once
// The launcher UI package's item "NetLoading" (component) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIGraph.h"
#include "Engine/UI/UILoader.h"
#include "Engine/UI/UITextField.h"

namespace HotUpdate {

class UI_NetLoading : public Engine::UI::UIComponent {
public:
    static constexpr const char* URL = "ui://lhqzzdhtu8cd2v";

    Engine::UI::UIGraph* m__mask = nullptr;
    Engine::UI::UILoader* m__icon = nullptr;
    Engine::UI::UIGraph* m__holder = nullptr;
    Engine::UI::UITextField* m__txtConnect = nullptr;
    Engine::UI::UITransition* m_bat_revolve = nullptr;
    Engine::UI::UITransition* m_bat_hide = nullptr;

    // The item "NetLoading" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_NetLoading> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
