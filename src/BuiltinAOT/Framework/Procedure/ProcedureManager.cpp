/*
 * Turns configured class names into the states of one FSM and guards later access to it. Start
 * launches StartRoutine, which resolves the FsmManager, lets CreateProcedures build the states and
 * pick the entrance, hands them to CreateFsm and starts the entrance after a wait. The query and
 * start calls go through RequireFsm, which throws where LiveFsm returns null; Shutdown asks
 * LiveFsm directly, because a vanished FSM is no error there.
 */
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"

#include <algorithm>
#include <typeindex>

#include "BuiltinAOT/Framework/Base/FrameworkException.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Utility/Utility.Assembly.h"

namespace ZK::FW {

void ProcedureManager::DeclareFields(Engine::Fields& fields) {
    fields.Field("m_AvailableProcedureTypeNames", m_AvailableProcedureTypeNames);
    fields.Field("m_AvailableProcedureAssemblyNames", m_AvailableProcedureAssemblyNames);
    fields.Field("m_EntranceProcedureTypeName", m_EntranceProcedureTypeName);
}

void ProcedureManager::Awake() {
    FrameworkManagerBase::Awake();
    m_FsmManager.Reset();
    m_ProcedureFsmHandle.reset();
    m_ProcedureFsm = nullptr;
}

// Nobody awaits the task: the failures it checks for are logged and leave no FSM, so later calls
// throw from RequireFsm.
void ProcedureManager::Start() { StartRoutine().Forget(); }

void ProcedureManager::OnUpdate(float elapseSeconds, float realElapseSeconds) {
    (void)elapseSeconds;
    (void)realElapseSeconds;
}

Engine::Task<> ProcedureManager::StartRoutine() {
    FsmManager* fsmManager = FrameworkManagerManager::GetManager<FsmManager>();
    if (Engine::IsNull(fsmManager)) {
        Log::Error("FsmManager is invalid.");
        co_return;
    }
    m_FsmManager = fsmManager;
    std::optional<ProcedureOwner::StateList> procedures = CreateProcedures();
    if (!procedures) {
        Log::Error("Failed to create procedures.");
        co_return;
    }
    if (!m_EntranceProcedure) {
        Log::Error("Entrance procedure is invalid.");
        co_return;
    }
    m_ProcedureFsm = fsmManager->CreateFsm<IProcedureManager>(this, "Procedure", std::move(*procedures));
    m_ProcedureFsmHandle = fsmManager->GetFsmHandle("Procedure");

    auto endOfFrame = Engine::WaitForEndOfFrame(DestroyCancellationToken());
    co_await endOfFrame;

    // Looked up again because the FSM may have been destroyed during the wait. The entrance
    // procedure belongs to that FSM, so it is dereferenced only once the FSM is known to be alive.
    ProcedureOwner* fsm = LiveFsm();
    if (!fsm || !m_EntranceProcedure) co_return;  // shut down meanwhile
    fsm->Start(m_EntranceProcedure->GetType());
}

std::optional<ProcedureOwner::StateList> ProcedureManager::CreateProcedures() {
    // Cleared first, so a failed run leaves no pointer to a procedure that was discarded with its
    // list.
    m_EntranceProcedure = nullptr;
    if (m_AvailableProcedureTypeNames.empty()) return std::nullopt;
    ProcedureOwner::StateList procedures;
    // With the room reserved, emplace_back below needs no reallocation that could throw after
    // instance.release() has given up ownership.
    procedures.reserve(m_AvailableProcedureTypeNames.size());
    std::vector<std::type_index> classes;
    ProcedureBase* entrance = nullptr;
    for (size_t i = 0; i < m_AvailableProcedureTypeNames.size(); ++i) {
        const std::string& typeName = m_AvailableProcedureTypeNames[i];
        // Paired by index; the assembly list may be shorter. With three types and one assembly
        // name, types 1 and 2 pass an empty name.
        std::string assemblyName = i < m_AvailableProcedureAssemblyNames.size() ? m_AvailableProcedureAssemblyNames[i] : "";
        const Engine::Type* type = Utility::Assembly::GetType(typeName, assemblyName);
        if (!type) {
            Log::Error("Can not find procedure type '{0}'.", typeName);
            return std::nullopt;
        }
        std::unique_ptr<Engine::Typed> instance = type->CreateInstance();
        auto* procedure = dynamic_cast<ProcedureBase*>(instance.get());
        if (!procedure) {
            // Also a configured class that is not a procedure: it cannot become a state of the procedure FSM.
            Log::Error("Can not create procedure instance '{0}'.", typeName);
            return std::nullopt;
        }
        // Compares run-time classes, not names, so two different names that yield the same class
        // also clash.
        std::type_index cls(typeid(*procedure));
        if (std::find(classes.begin(), classes.end(), cls) != classes.end()) {
            // The FSM holds one instance per class: a class configured twice fails here, before any OnInit.
            Log::Error("Procedure type '{0}' is configured more than once.", typeName);
            return std::nullopt;
        }
        classes.push_back(cls);
        instance.release();
        procedures.emplace_back(procedure);
        // Needs an exact match with the configured name; without one the entrance stays null and
        // StartRoutine stops before creating the FSM.
        if (m_EntranceProcedureTypeName == typeName) entrance = procedure;
    }
    m_EntranceProcedure = entrance;
    return procedures;
}

ProcedureOwner* ProcedureManager::LiveFsm() const {
    if (!m_ProcedureFsm || !m_FsmManager) return nullptr;
    // Locked before the raw pointer is used, since that pointer dangles once the handle has
    // expired. The lock ends on return, so callers get a pointer that does not keep the FSM alive.
    std::shared_ptr<IFsm> fsm = m_ProcedureFsmHandle.lock();  // expired: freed by the FsmManager
    if (!fsm || fsm.get() != static_cast<IFsm*>(m_ProcedureFsm)) return nullptr;
    return fsm->IsDestroyed() ? nullptr : m_ProcedureFsm;
}

ProcedureOwner& ProcedureManager::RequireFsm() const {
    ProcedureOwner* fsm = LiveFsm();
    if (!fsm) throw FrameworkException("You must initialize procedure first.");
    return *fsm;
}

void ProcedureManager::Shutdown() {
    FsmManager* fsmManager = m_FsmManager.Get();
    // Also makes a second call do nothing, as the first one resets this reference.
    if (!fsmManager) return;
    if (ProcedureOwner* fsm = LiveFsm()) fsmManager->DestroyFsm(fsm);
    // Once these are cleared, a StartRoutine still waiting for the end of the frame finds no live
    // FSM and exits.
    m_ProcedureFsmHandle.reset();
    m_ProcedureFsm = nullptr;
    m_EntranceProcedure = nullptr;
    m_FsmManager.Reset();
}

ProcedureBase* ProcedureManager::CurrentProcedure() const {
    // A null current state passes through the cast as nullptr; only a missing FSM throws.
    return dynamic_cast<ProcedureBase*>(RequireFsm().CurrentState());
}

float ProcedureManager::CurrentProcedureTime() const { return RequireFsm().CurrentStateTime(); }

void ProcedureManager::StartProcedure(const Engine::Type* procedureType) { RequireFsm().Start(procedureType); }

bool ProcedureManager::HasProcedure(const Engine::Type* procedureType) const {
    return RequireFsm().HasState(procedureType);
}

ProcedureBase* ProcedureManager::GetProcedure(const Engine::Type* procedureType) const {
    return dynamic_cast<ProcedureBase*>(RequireFsm().GetState(procedureType));
}

}  // namespace ZK::FW
