#pragma once
// The launcher UI package's item "progressBar" (progress bar) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "Engine/UI/UIGraph.h"
#include "Engine/UI/UIProgressBar.h"

namespace HotUpdate {

class UI_progressBar : public Engine::UI::UIProgressBar {
public:
    static constexpr const char* URL = "ui://lhqzzdhtrzlay";

    Engine::UI::UIGraph* m__holder = nullptr;
    Engine::UI::UIGraph* m__holderPro = nullptr;

    // The item "progressBar" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_progressBar> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
