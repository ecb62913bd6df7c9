#pragma once
// The launcher UI package's item "CompLoading" (component) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UILoader.h"

namespace HotUpdate {

class UI_CompLoading : public Engine::UI::UIComponent {
public:
    static constexpr const char* URL = "ui://lhqzzdhtu8cd2u";

    Engine::UI::UILoader* m__loaderSpecialEffect = nullptr;

    // The item "CompLoading" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_CompLoading> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
