#pragma once
// A second possible entrance that sets nothing up: its first update moves on to ProcedureInitResource (the later
// procedures then run without the view, the configuration and the SDKs). Main thread only.
#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"

namespace ZK::Game {

class ProcedureSplash final : public ZK::FW::ProcedureBase {
public:
    void OnEnter(ZK::FW::ProcedureOwner* procedureOwner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) override;

private:
    bool playComplete = false;
};

}  // namespace ZK::Game
