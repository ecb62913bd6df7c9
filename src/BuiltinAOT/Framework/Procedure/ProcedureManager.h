#pragma once
// The procedure manager (priority -100, updated last). When the player starts it, it creates one instance of
// every procedure class named in its editor-set fields (by full type name, through the type registry), builds
// the FSM "Procedure" through the FsmManager (each procedure's OnInit in list order), waits for the end of that
// frame and starts the entrance procedure. From then on the procedures drive themselves from their update hooks,
// which the FsmManager calls; this manager's own update does nothing.
//
// Editor-set fields: "m_AvailableProcedureTypeNames" (full class names, in order),
// "m_AvailableProcedureAssemblyNames" (optional, the assembly of each), "m_EntranceProcedureTypeName".
//
// When game code destroys the FSM "Procedure" (FsmManager::DestroyFsm), the manager notices: every call then
// throws "You must initialize procedure first." and Shutdown leaves the machine alone.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/Procedure/IProcedureManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "Engine/Task.h"

namespace ZK::FW {

class ProcedureManager : public FrameworkManagerBase, public IProcedureManager {
public:
    using IProcedureManager::GetProcedure;
    using IProcedureManager::HasProcedure;
    using IProcedureManager::StartProcedure;

    int Priority() const override { return -100; }
    void DeclareFields(Engine::Fields& fields) override;
    void Awake() override;
    void Start() override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    // Destroys the procedure FSM (the current procedure's OnLeave with isShutdown true, then every OnDestroy).
    void Shutdown() override;

    ProcedureBase* CurrentProcedure() const override;
    float CurrentProcedureTime() const override;
    void StartProcedure(const Engine::Type* procedureType) override;
    bool HasProcedure(const Engine::Type* procedureType) const override;
    ProcedureBase* GetProcedure(const Engine::Type* procedureType) const override;

    // Editor-set values (for code that builds the manager without a scene file).
    void SetAvailableProcedureTypeNames(std::vector<std::string> names) { m_AvailableProcedureTypeNames = std::move(names); }
    void SetAvailableProcedureAssemblyNames(std::vector<std::string> names) {
        m_AvailableProcedureAssemblyNames = std::move(names);
    }
    void SetEntranceProcedureTypeName(std::string name) { m_EntranceProcedureTypeName = std::move(name); }

private:
    Engine::Task<> StartRoutine();
    // The procedures in configured order; std::nullopt after a failure (already logged).
    std::optional<ProcedureOwner::StateList> CreateProcedures();
    ProcedureOwner& RequireFsm() const;
    ProcedureOwner* LiveFsm() const;

    Engine::Ref<FsmManager> m_FsmManager;
    // The machine this manager created, read only through LiveFsm(): game code may destroy the FSM
    // "Procedure" itself, and the handle expires once the FsmManager frees it.
    std::weak_ptr<IFsm> m_ProcedureFsmHandle;
    ProcedureOwner* m_ProcedureFsm = nullptr;
    std::vector<std::string> m_AvailableProcedureTypeNames;
    std::vector<std::string> m_AvailableProcedureAssemblyNames;
    std::string m_EntranceProcedureTypeName;
    ProcedureBase* m_EntranceProcedure = nullptr;
};

}  // namespace ZK::FW
