/*
 * Each hook forwards to FsmState; OnEnter also stamps the real-time clock and OnLeave logs the
 * time since that stamp, so a subclass overriding either hook must call this version to keep the
 * measurement.
 */
#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Base/TypeName.h"
#include "Engine/Time.h"

namespace ZK::FW {

void ProcedureBase::OnInit(ProcedureOwner* procedureOwner) { FsmState::OnInit(procedureOwner); }

void ProcedureBase::OnEnter(ProcedureOwner* procedureOwner) {
    _beginTime = Engine::Time::RealtimeSinceStartup();
    FsmState::OnEnter(procedureOwner);
}

void ProcedureBase::OnUpdate(ProcedureOwner* procedureOwner, float elapseSeconds, float realElapseSeconds) {
    FsmState::OnUpdate(procedureOwner, elapseSeconds, realElapseSeconds);
}

void ProcedureBase::OnLeave(ProcedureOwner* procedureOwner, bool isShutdown) {
    // Tested first so that a filtered Info level skips the clock and name look-ups; typeid(*this)
    // gives the run-time class.
    if (Log::Passes(Log::ELogLevel::Info)) {
        float duration = Engine::Time::RealtimeSinceStartup() - _beginTime;
        Log::Info("aot {0} OnLeave 用时 =={1}", TypeName::NameOf(typeid(*this)), duration);
    }
    FsmState::OnLeave(procedureOwner, isShutdown);
}

void ProcedureBase::OnDestroy(ProcedureOwner* procedureOwner) { FsmState::OnDestroy(procedureOwner); }

}  // namespace ZK::FW
