#pragma once
// Owns every state machine by name (names are unique across all owners) and updates them once a frame
// (priority 60), in the order they were created. A machine created during the update is first updated in the
// next frame; one destroyed during the update is skipped.
//
// Main thread only. The per-frame update allocates nothing once its snapshot has grown.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/Base/TypeName.h"
#include "BuiltinAOT/Framework/Fsm/Fsm.h"
#include "Engine/Log.h"

namespace ZK::FW {

class FsmManager : public FrameworkManagerBase {
public:
    int Priority() const override { return 60; }
    void Awake() override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    // Shuts every machine down, in table order, and empties the table.
    void Shutdown() override;

    int Count() const { return static_cast<int>(m_Fsms.size()); }
    bool HasFsm(const std::string& fullName) const;
    bool HasFsm(const Engine::Type* type) const;
    // Finds only the machine created with an empty name for owner type T.
    template <class T>
    bool HasFsm() const {
        return HasFsm(TypeName::FullNameOf(typeid(T)));
    }
    std::vector<IFsm*> GetAllFsms() const;
    // A handle on the machine of that name that never dangles: it expires once the machine is freed (at the
    // update after its DestroyFsm or Shutdown), and the machine reads IsDestroyed() from its destruction on.
    // Empty when there is no machine of that name.
    std::weak_ptr<IFsm> GetFsmHandle(const std::string& name) const;

    // Creates, initialises and keeps a machine. An empty name is replaced by the full name of T. A name in use
    // is an error line ("要创建的状态机已存在") and std::invalid_argument, before any state's OnInit runs. The
    // machine stays valid until DestroyFsm or Shutdown.
    template <class T>
    Fsm<T>* CreateFsm(T* owner, const std::string& name, typename Fsm<T>::StateList states) {
        std::string key = name.empty() ? TypeName::FullNameOf(typeid(T)) : name;
        if (HasFsm(key)) {
            Engine::Debug::LogError("要创建的状态机已存在");
            throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
        }
        auto fsm = std::make_shared<Fsm<T>>(key, owner, std::move(states));
        Fsm<T>* raw = fsm.get();
        m_Fsms.emplace_back(std::move(key), std::move(fsm));
        return raw;
    }
    // The same with the states given one by one.
    template <class T, class... S>
    Fsm<T>* CreateFsm(T* owner, const std::string& name, std::unique_ptr<S>... states) {
        typename Fsm<T>::StateList list;
        (list.push_back(std::move(states)), ...);
        return CreateFsm<T>(owner, name, std::move(list));
    }

    // Shuts the machine down and removes it; false when there is none of that name.
    bool DestroyFsm(const std::string& name);
    template <class T>
    bool DestroyFsm() {
        return DestroyFsm(TypeName::FullNameOf(typeid(T)));
    }
    // Destroys the machine at that address, when the table holds it (the pointer is compared, not read, so a
    // machine already destroyed and freed is no error: false).
    bool DestroyFsm(IFsm* fsm);

private:
    std::vector<std::pair<std::string, std::shared_ptr<IFsm>>> m_Fsms;  // creation order
    std::vector<std::shared_ptr<IFsm>> m_TempFsms;
    // Machines destroyed since the last update, freed at the next one (a hook may have destroyed its own).
    std::vector<std::shared_ptr<IFsm>> m_DestroyedFsms;
};

}  // namespace ZK::FW
