#pragma once
// The launcher UI package's item "btnClose" (button) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIButton.h"
#include "Engine/UI/UIGraph.h"

namespace HotUpdate {

class UI_btnClose : public Engine::UI::UIButton {
public:
    static constexpr const char* URL = "ui://lhqzzdhtu8cd2k";

    Engine::UI::UIGraph* m_bg = nullptr;

    // The item "btnClose" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_btnClose> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
