/*
 * Raises its completion flag on entry, so the first update after OnEnter already asks for the
 * change to ProcedureInitResource; an update without that entry would stay here.
 */
#include "BuiltinAOT/Game/Procedure/ProcedureSplash.h"

#include "BuiltinAOT/Game/Procedure/ProcedureInitResource.h"

namespace ZK::Game {

void ProcedureSplash::OnEnter(ZK::FW::ProcedureOwner* procedureOwner) {
    ProcedureBase::OnEnter(procedureOwner);
    playComplete = true;
}

void ProcedureSplash::OnUpdate(ZK::FW::ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) {
    ProcedureBase::OnUpdate(procedureOwner, elapseSeconds, realElapseSeconds);
    if (playComplete) ChangeState<ProcedureInitResource>(procedureOwner);
}

}  // namespace ZK::Game
