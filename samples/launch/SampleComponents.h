#pragma once
// Components of the sample launch scene. The frame driver stands in for the launcher's per-frame routine:
// once a frame it updates the framework's managers with the scaled and the real frame time.
#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "Engine/Component.h"

namespace Samples {

class FrameDriver : public Engine::ScriptComponent {
public:
    void Update() override;
};

// The entrance procedure: logs its entry and moves on after three updates.
class ProcedureSampleStart : public ZK::FW::ProcedureBase {
public:
    void OnEnter(ZK::FW::ProcedureOwner* owner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) override;

private:
    int m_Updates = 0;
};

class ProcedureSampleRunning : public ZK::FW::ProcedureBase {
public:
    void OnEnter(ZK::FW::ProcedureOwner* owner) override;
};

void RegisterSampleTypes();

}  // namespace Samples
