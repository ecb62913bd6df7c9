#pragma once
// The launcher UI package's item "ComBarLight" (component) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIImage.h"

namespace HotUpdate {

class UI_ComBarLight : public Engine::UI::UIComponent {
public:
    static constexpr const char* URL = "ui://lhqzzdhtloi913";

    Engine::UI::UIImage* m_bar = nullptr;

    // The item "ComBarLight" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_ComBarLight> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
