/*
 * Keeps the registered managers in one priority-sorted list and drives their updates and shutdowns
 * from it. Lookups and duplicate checks go through the engine's run-time types and pass over
 * destroyed entries. OnUpdate copies the list into a second, shared vector, and Unregister edits
 * both containers, so a manager that goes away in mid-frame also drops out of the pass that is
 * running. The registry holds raw pointers and deletes no manager.
 */
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"

#include <algorithm>
#include <typeinfo>

#include "BuiltinAOT/Framework/Base/Log.h"

namespace ZK::FW {
namespace {

// A plain bool with a constant initial value can be read before the registry is built and after it
// is destroyed.
bool g_RegistryAlive = false;  // false again once the registry is gone at process exit

struct Registry {
    std::list<FrameworkManagerBase*> managers;
    std::vector<FrameworkManagerBase*> tempMgrs;
    Registry() { g_RegistryAlive = true; }
    ~Registry() { g_RegistryAlive = false; }
};

// Built on first use, so a manager that registers during static initialization already finds it.
Registry& Reg() {
    static Registry registry;
    return registry;
}

// True when `candidate` is an instance of the run-time class of `manager`. A class that never registered
// with the type registry is compared by its exact C++ class.
bool IsInstanceOfClassOf(const FrameworkManagerBase* candidate, const FrameworkManagerBase* manager) {
    if (const Engine::Type* type = manager->GetType()) return type->IsInstanceOfType(candidate);
    return typeid(*candidate) == typeid(*manager);
}

std::string ClassName(const FrameworkManagerBase* manager) {
    const Engine::Type* type = manager->GetType();
    return type ? type->FullName() : std::string(typeid(*manager).name());
}

}  // namespace

std::list<FrameworkManagerBase*>& FrameworkManagerManager::Managers() { return Reg().managers; }
std::vector<FrameworkManagerBase*>& FrameworkManagerManager::TempManagers() { return Reg().tempMgrs; }

void FrameworkManagerManager::RegisterManager(FrameworkManagerBase* manager) {
    if (Engine::IsNull(manager)) {
        Log::Error("FrameworkManagerManager RegisterManager manager is invalid.");
        return;
    }
    auto& managers = Managers();
    for (FrameworkManagerBase* m : managers) {
        // Destroyed entries don't count as duplicates, so a replacement can register while the old
        // one is still listed.
        if (!m->IsDestroyed() && IsInstanceOfClassOf(m, manager)) {
            Log::Error("FrameworkManagerManager RegisterManager 重复类型的mgr=={0}", ClassName(manager));
            return;
        }
    }
    int priority = manager->Priority();
    // Passing equal priorities keeps registration order: with 10, 5, 5 listed, a new 7 lands after
    // the 10 and a new 5 goes last.
    auto it = managers.begin();
    while (it != managers.end() && priority <= (*it)->Priority()) ++it;
    managers.insert(it, manager);
}

FrameworkManagerBase* FrameworkManagerManager::GetManager(const Engine::Type* type) {
    if (!type) return nullptr;
    for (FrameworkManagerBase* m : Managers())
        if (!m->IsDestroyed() && type->IsInstanceOfType(m)) return m;
    return nullptr;
}

void FrameworkManagerManager::OnUpdate(float elapseSeconds, float realElapseSeconds) {
    auto& temp = TempManagers();
    temp.clear();
    for (FrameworkManagerBase* m : Managers()) temp.push_back(m);
    for (size_t i = 0; i < temp.size(); ++i) {
        FrameworkManagerBase* m = temp[i];
        // A manager destroyed earlier in this frame (or freed) is skipped.
        if (!m || m->IsDestroyed()) continue;
        m->OnUpdate(elapseSeconds, realElapseSeconds);
    }
}

void FrameworkManagerManager::ShutdownManager(const Engine::Type* type) {
    if (!type) return;
    auto& managers = Managers();
    for (auto it = managers.begin(); it != managers.end(); ++it) {
        FrameworkManagerBase* m = *it;
        if (m->IsDestroyed() || !type->IsInstanceOfType(m)) continue;
        m->Shutdown();
        // Shutdown may have changed the list; remove this manager wherever it stands now.
        managers.remove(m);
        Log::Info(std::string("销毁一个mgr  ") + type->Name());
        // The loop must end here, because the removal has erased the node that `it` points to.
        return;
    }
}

void FrameworkManagerManager::Shutdown() {
    auto& managers = Managers();
    // The copy keeps this walk's iterators valid when a manager's Shutdown changes the list.
    std::vector<FrameworkManagerBase*> order(managers.begin(), managers.end());
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (!(*it)->IsDestroyed()) (*it)->Shutdown();
    managers.clear();
}

std::vector<FrameworkManagerBase*> FrameworkManagerManager::GetManagers() {
    return std::vector<FrameworkManagerBase*>(Managers().begin(), Managers().end());
}

void FrameworkManagerManager::Unregister(FrameworkManagerBase* manager) {
    // A manager that outlives the registry at process exit must not touch the destroyed
    // containers.
    if (!g_RegistryAlive) return;
    Registry& r = Reg();
    r.managers.remove(manager);
    // The slot is nulled, not erased, so the indexes of a running OnUpdate loop stay right: if
    // entry 1 destroys entry 3, slot 3 is skipped and entry 4 still gets its turn.
    std::replace(r.tempMgrs.begin(), r.tempMgrs.end(), manager, static_cast<FrameworkManagerBase*>(nullptr));
}

}  // namespace ZK::FW
