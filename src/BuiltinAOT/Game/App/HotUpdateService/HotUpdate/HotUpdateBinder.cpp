/*
 * Connects launcher UI item addresses to C++ classes by giving the toolkit's factory one creator
 * per address. A later Create call asks the toolkit for an item by name, the toolkit runs the
 * matching creator, and the result is cast to the requested class. BindAll therefore has to run
 * before the first CreateInstance, otherwise that cast fails and Create throws.
 */
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_Alert.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_ComBarLight.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_ComRedDot.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_CompLoading.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_HotUpdate.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_LoadingEffect.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_MainTain.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_NetLoading.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_UINetworkOutage.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btnClose.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btnGm.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btn_loading.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_itemText.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_progressBar.h"

namespace HotUpdate {

void HotUpdateBinder::BindAll() {
    // Registrations go to the toolkit that is current at this moment; Create also asks the current
    // toolkit, so both must see the same one.
    Engine::UI::UIObjectFactory& factory = Engine::UI::UIToolkit::Current().Factory();
    // Each lambda only makes an empty object, whose fields stay null until its ConstructFromXML
    // runs. The lambdas capture nothing, so they can outlive this call. Nested classes such as
    // UI_btnClose need their own entry, because parents like UI_Alert fetch them as typed
    // children.
    factory.SetPackageItemExtension(UI_itemText::URL, [] { return std::make_shared<UI_itemText>(); });
    factory.SetPackageItemExtension(UI_Alert::URL, [] { return std::make_shared<UI_Alert>(); });
    factory.SetPackageItemExtension(UI_LoadingEffect::URL, [] { return std::make_shared<UI_LoadingEffect>(); });
    factory.SetPackageItemExtension(UI_ComBarLight::URL, [] { return std::make_shared<UI_ComBarLight>(); });
    factory.SetPackageItemExtension(UI_MainTain::URL, [] { return std::make_shared<UI_MainTain>(); });
    factory.SetPackageItemExtension(UI_btn_loading::URL, [] { return std::make_shared<UI_btn_loading>(); });
    factory.SetPackageItemExtension(UI_ComRedDot::URL, [] { return std::make_shared<UI_ComRedDot>(); });
    factory.SetPackageItemExtension(UI_HotUpdate::URL, [] { return std::make_shared<UI_HotUpdate>(); });
    factory.SetPackageItemExtension(UI_btnGm::URL, [] { return std::make_shared<UI_btnGm>(); });
    factory.SetPackageItemExtension(UI_progressBar::URL, [] { return std::make_shared<UI_progressBar>(); });
    factory.SetPackageItemExtension(UI_btnClose::URL, [] { return std::make_shared<UI_btnClose>(); });
    factory.SetPackageItemExtension(UI_CompLoading::URL, [] { return std::make_shared<UI_CompLoading>(); });
    factory.SetPackageItemExtension(UI_NetLoading::URL, [] { return std::make_shared<UI_NetLoading>(); });
    factory.SetPackageItemExtension(UI_UINetworkOutage::URL, [] { return std::make_shared<UI_UINetworkOutage>(); });
}

}  // namespace HotUpdate
