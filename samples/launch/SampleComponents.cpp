/*
 * Passes each frame on to the framework's managers and supplies a chain of two small procedures to
 * run under them, the first of which hands over to the second. RegisterSampleTypes gives these
 * types and the other launch components their names and base types.
 */
#include "launch/SampleComponents.h"

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "Engine/Time.h"
#include "launch/DemoFinish.h"
#include "launch/LaunchTrace.h"
#include "launch/TerminalScreen.h"

namespace Samples {

void FrameDriver::Update() {
    ZK::FW::FrameworkManagerManager::OnUpdate(Engine::Time::DeltaTime(), Engine::Time::UnscaledDeltaTime());
}

void ProcedureSampleStart::OnEnter(ZK::FW::ProcedureOwner* owner) {
    ProcedureBase::OnEnter(owner);
    ZK::FW::Log::Info("Entered the entrance procedure {0} at frame {1}", GetType()->FullName(),
                      Engine::Time::FrameCount());
}

void ProcedureSampleStart::OnUpdate(ZK::FW::ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) {
    ProcedureBase::OnUpdate(owner, elapseSeconds, realElapseSeconds);
    // The count goes up before the test, so the first two updates stay here and the third asks for
    // the change. Testing for equality rather than "at least 3" makes the request once, even if
    // further updates arrive.
    if (++m_Updates == 3) ChangeState(owner, Engine::TypeOf<ProcedureSampleRunning>());
}

void ProcedureSampleRunning::OnEnter(ZK::FW::ProcedureOwner* owner) {
    ProcedureBase::OnEnter(owner);
    ZK::FW::Log::Info("Entered {0} at frame {1}", GetType()->FullName(), Engine::Time::FrameCount());
}

// The framework's own types go in first, then the sample's, two of which name the framework's
// ProcedureBase as their base.
void RegisterSampleTypes() {
    ZK::FW::RegisterFrameworkTypes();
    Engine::RegisterType<FrameDriver>("Samples.FrameDriver").Base<Engine::ScriptComponent>();
    Engine::RegisterType<ProcedureSampleStart>("Samples.ProcedureSampleStart").Base<ZK::FW::ProcedureBase>();
    Engine::RegisterType<ProcedureSampleRunning>("Samples.ProcedureSampleRunning").Base<ZK::FW::ProcedureBase>();
    // The hot-update launch.
    Engine::RegisterType<TerminalScreen>("Samples.TerminalScreen").Base<Engine::ScriptComponent>();
    Engine::RegisterType<DemoFinish>("Samples.DemoFinish").Base<Engine::ScriptComponent>();
    Engine::RegisterType<LaunchTrace>("Samples.LaunchTrace").Base<Engine::ScriptComponent>();
}

}  // namespace Samples
