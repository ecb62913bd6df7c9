/*
 * Prepares the launch on entry and then only counts frames until it hands over to
 * ProcedureInitResource. Entry loads the configuration, sets up the versions and makes sure a view
 * factory exists before the view is created and opened.
 */
#include "launch/ProcedureDemoLaunch.h"

#include <cstdio>
#include <memory>

#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/HotUpdateService/BundleHotUpdateService.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/Procedure/ProcedureInitResource.h"
#include "launch/TerminalHotUpdateView.h"

namespace Samples {

void ProcedureDemoLaunch::OnEnter(ZK::FW::ProcedureOwner* owner) {
    ProcedureBase::OnEnter(owner);
    // Reset on entry, so entering again holds the full splash.
    m_Frames = 0;
    ZK::Game::AppConfig::LoadConfig();
    ZK::Game::GameVersionService::Instance()->InitVersion();
    if (!ZK::Game::BundleHotUpdateService::ViewFactory)
        ZK::Game::BundleHotUpdateService::ViewFactory = [] { return std::make_shared<TerminalHotUpdateView>(); };
    if (ZK::Game::AOTGameEntry::HotUpdateService) ZK::Game::AOTGameEntry::HotUpdateService->CreateView();
    // Without a service or a view the splash is still counted and the launch goes on unseen.
    if (auto view = ZK::Game::AOTGameEntry::HotUpdateService
                        ? ZK::Game::AOTGameEntry::HotUpdateService->HotUpdateView()
                        : nullptr) {
        view->Open();
        view->SetLoadingTip("splash");
    }
}

void ProcedureDemoLaunch::OnUpdate(ZK::FW::ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) {
    ProcedureBase::OnUpdate(owner, elapseSeconds, realElapseSeconds);
    // With SplashFrames at 10, nine updates return here and the tenth changes the state.
    if (++m_Frames < SplashFrames) return;
    ChangeState<ZK::Game::ProcedureInitResource>(owner);
}

}  // namespace Samples
