#pragma once
// The static registry of framework managers: one manager per class, in one list ordered by priority (highest
// first; equal priorities in the order they registered). OnUpdate updates every manager once over a snapshot
// of the list, so registrations and shutdowns made during an update take effect from the next frame.
// A manager whose component is destroyed leaves the registry: it is no longer found nor updated.
//
// Main thread only: no locks. The per-frame update allocates nothing once the snapshot has grown to the
// number of managers.
#include <list>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "Engine/Type.h"

namespace ZK::FW {

class FrameworkManagerManager {
public:
    // Inserts the manager by priority. A null or destroyed manager, and a manager while the registry holds one
    // that is an instance of its class, are refused with an error line through the framework log.
    static void RegisterManager(FrameworkManagerBase* manager);

    // The first manager in list order that is an instance of `type` (the class, a derived class, or for an
    // interface a class implementing it); nullptr when none.
    static FrameworkManagerBase* GetManager(const Engine::Type* type);
    template <class T>
    static T* GetManager() {
        for (FrameworkManagerBase* m : Managers())
            if (auto* t = dynamic_cast<T*>(m); t && !m->IsDestroyed()) return t;
        return nullptr;
    }

    static void OnUpdate(float elapseSeconds, float realElapseSeconds);

    // Shuts down and removes the first manager that is an instance of `type`, and logs "销毁一个mgr  " followed
    // by the simple name of `type`. Nothing when none matches.
    static void ShutdownManager(const Engine::Type* type);
    template <class T>
    static void ShutdownManager() {
        ShutdownManager(Engine::TypeOf<T>());
    }
    // Shuts down every manager from the last to the first, then empties the list.
    static void Shutdown();

    // The registered managers in update order (for tests and the demo).
    static std::vector<FrameworkManagerBase*> GetManagers();

private:
    friend class FrameworkManagerBase;
    // Drops a manager from the list and from the current snapshot (its component is destroyed or freed).
    static void Unregister(FrameworkManagerBase* manager);
    static std::list<FrameworkManagerBase*>& Managers();
    static std::vector<FrameworkManagerBase*>& TempManagers();
};

}  // namespace ZK::FW
