#pragma once
// The launcher UI package's item "LoadingEffect" (component) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIGraph.h"

namespace HotUpdate {

class UI_LoadingEffect : public Engine::UI::UIComponent {
public:
    static constexpr const char* URL = "ui://lhqzzdhti3wu1a";

    Engine::UI::UIGraph* m__graphEyeL = nullptr;
    Engine::UI::UIGraph* m__graphEyeR = nullptr;
    Engine::UI::UIGraph* m__graphSmoke = nullptr;

    // The item "LoadingEffect" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_LoadingEffect> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
