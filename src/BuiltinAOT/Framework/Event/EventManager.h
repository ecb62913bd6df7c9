#pragma once
// The framework's event hub: a manager (priority 100, the highest, so queued events are dispatched first in
// every frame) over one event pool that allows several handlers per id, refuses an equal handler twice on one
// id, and drops events without handlers silently.
#include <memory>

#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/Event/IEventManager.h"

namespace ZK::FW {

class EventManager final : public FrameworkManagerBase, public IEventManager {
public:
    int Priority() const override { return 100; }
    void Awake() override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    void Shutdown() override;

    int EventHandlerCount() const override;
    int EventCount() const override;
    int Count(int id) const override;
    bool Check(int id, const EventHandler& handler) const override;
    void Subscribe(int id, const EventHandler& handler) override;
    void Unsubscribe(int id, const EventHandler& handler) override;
    void SetDefaultHandler(const EventHandler& handler) override;
    // Any thread.
    void Fire(Engine::Typed* sender, GameEventArgs* e) override;
    void FireNow(Engine::Typed* sender, GameEventArgs* e) override;

private:
    EventPool<GameEventArgs>& Pool() const;
    std::unique_ptr<EventPool<GameEventArgs>> m_EventPool;
};

}  // namespace ZK::FW
