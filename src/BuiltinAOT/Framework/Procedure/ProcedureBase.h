#pragma once
// Base of every procedure: a state of the FSM "Procedure" owned by the procedure manager. It measures how long
// the procedure stayed current (real seconds) and logs it through the framework log when it is left:
// "aot {0} OnLeave 用时 =={1}".
#include "BuiltinAOT/Framework/Fsm/Fsm.h"
#include "BuiltinAOT/Framework/Procedure/IProcedureManager.h"

namespace ZK::FW {

using ProcedureOwner = Fsm<IProcedureManager>;

class ProcedureBase : public FsmState<IProcedureManager> {
public:
    void OnInit(ProcedureOwner* procedureOwner) override;
    void OnEnter(ProcedureOwner* procedureOwner) override;
    void OnUpdate(ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) override;
    void OnLeave(ProcedureOwner* procedureOwner, bool isShutdown) override;
    void OnDestroy(ProcedureOwner* procedureOwner) override;

private:
    float _beginTime = 0;
};

}  // namespace ZK::FW
