/*
 * Keeps the machines in a vector searched by name and drives them from a per-frame copy of that
 * table. Destruction has two steps: a machine is shut down and leaves the table at once, but its
 * last reference is parked until the next update begins. Hooks may therefore create or destroy
 * machines while one of them is still running.
 */
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"

namespace ZK::FW {

void FsmManager::Awake() {
    FrameworkManagerBase::Awake();
    m_Fsms.clear();
    m_TempFsms.clear();
}

void FsmManager::OnUpdate(float elapseSeconds, float realElapseSeconds) {
    // Freed here, before any hook of this frame runs, and ahead of the empty-table return, so the
    // last machine is released too.
    m_DestroyedFsms.clear();
    m_TempFsms.clear();
    if (m_Fsms.empty()) return;
    for (auto& entry : m_Fsms) m_TempFsms.push_back(entry.second);
    for (auto& fsm : m_TempFsms) {
        // If A, B and C are in the copy and A destroys C, C is still reached here and its flag
        // skips it.
        if (fsm->IsDestroyed()) continue;
        fsm->Update(elapseSeconds, realElapseSeconds);
    }
    m_TempFsms.clear();
}

void FsmManager::Shutdown() {
    for (auto& entry : m_Fsms) {
        entry.second->Shutdown();
        m_DestroyedFsms.push_back(entry.second);
    }
    m_Fsms.clear();
    m_TempFsms.clear();
}

bool FsmManager::HasFsm(const std::string& fullName) const {
    for (auto& entry : m_Fsms)
        if (entry.first == fullName) return true;
    return false;
}

bool FsmManager::HasFsm(const Engine::Type* type) const { return type && HasFsm(type->FullName()); }

std::vector<IFsm*> FsmManager::GetAllFsms() const {
    std::vector<IFsm*> all;
    all.reserve(m_Fsms.size());
    for (auto& entry : m_Fsms) all.push_back(entry.second.get());
    return all;
}

bool FsmManager::DestroyFsm(const std::string& name) {
    for (auto it = m_Fsms.begin(); it != m_Fsms.end(); ++it) {
        if (it->first != name) continue;
        // This extra reference keeps the machine alive through its own Shutdown, whatever the
        // hooks do to the table.
        std::shared_ptr<IFsm> fsm = it->second;
        fsm->Shutdown();
        // Shutdown may have changed the table; remove this machine wherever it stands now.
        for (auto at = m_Fsms.begin(); at != m_Fsms.end(); ++at) {
            if (at->second == fsm) {
                m_Fsms.erase(at);
                break;
            }
        }
        m_DestroyedFsms.push_back(std::move(fsm));
        return true;
    }
    return false;
}

std::weak_ptr<IFsm> FsmManager::GetFsmHandle(const std::string& name) const {
    for (auto& entry : m_Fsms)
        if (entry.first == name) return entry.second;
    return {};
}

bool FsmManager::DestroyFsm(IFsm* fsm) {
    if (!fsm) return false;
    for (auto& entry : m_Fsms)
        if (entry.second.get() == fsm) return DestroyFsm(std::string(entry.first));
    return false;
}

}  // namespace ZK::FW
