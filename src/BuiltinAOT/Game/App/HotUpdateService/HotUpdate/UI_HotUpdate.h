#pragma once
// The launcher UI package's item "HotUpdate" (component) as a class: its address, its creation through the toolkit and
// the fields bound from its children by index. Main thread only; the fields point into the object's own children.
#include <memory>

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_LoadingEffect.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btnGm.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_progressBar.h"
#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIGraph.h"
#include "Engine/UI/UILoader.h"
#include "Engine/UI/UITextField.h"

namespace HotUpdate {

class UI_HotUpdate : public Engine::UI::UIComponent {
public:
    static constexpr const char* URL = "ui://lhqzzdhtrzlaw";

    Engine::UI::UILoader* m__bg = nullptr;
    Engine::UI::UIGraph* m_bgMask = nullptr;
    UI_LoadingEffect* m__loadingEffect = nullptr;
    UI_progressBar* m_progressBar = nullptr;
    Engine::UI::UITextField* m_txtUp = nullptr;
    Engine::UI::UITextField* m_txtProg = nullptr;
    Engine::UI::UITextField* m_textDown = nullptr;
    UI_btnGm* m_gmBtn = nullptr;
    Engine::UI::UITextField* m__txtPkgVersion = nullptr;
    Engine::UI::UITextField* m__txtResVersion = nullptr;
    Engine::UI::UILoader* m__loaderTitle = nullptr;
    UI_btnGm* m__btnSwitchAccount = nullptr;
    UI_btnGm* m__btnRepair = nullptr;

    // The item "HotUpdate" of the package "HotUpdate", built as this class; throws Engine::UI::UIError when the
    // package is not added, or of kind WrongKind when the class is not registered for the item.
    static std::shared_ptr<UI_HotUpdate> CreateInstance();
    void ConstructFromXML(const Engine::UI::UIItemDescription& xml) override;
};

}  // namespace HotUpdate
