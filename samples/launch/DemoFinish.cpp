/*
 * Counts the frames in which the game procedure is current and quits the app at the configured
 * count. With quitAfterGameFrames at 3, two such updates only count and the third quits.
 */
#include "launch/DemoFinish.h"

#include <cstdio>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "Engine/Application.h"
#include "Engine/Fields.h"

namespace Samples {

void DemoFinish::DeclareFields(Engine::Fields& fields) { fields.Field("quitAfterGameFrames", quitAfterGameFrames); }

void DemoFinish::Update() {
    // Once a quit is requested, later updates neither count nor print again.
    if (quitAfterGameFrames <= 0 || Engine::Application::IsQuitRequested()) return;
    auto* procedures = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::ProcedureManager>();
    auto* current = procedures ? procedures->CurrentProcedure() : nullptr;
    const Engine::Type* type = current ? current->GetType() : nullptr;
    // Frames without a procedure manager or current procedure are not counted either.
    if (!type || type->FullName() != "ZK.Game.ProcedureGameApp") return;
    if (++m_GameFrames < quitAfterGameFrames) return;
    std::printf("[demo] the game is running; quitting\n");
    std::fflush(stdout);
    Engine::Application::Quit(0);
}

}  // namespace Samples
