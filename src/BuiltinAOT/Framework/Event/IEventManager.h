#pragma once
// The event manager's interface: handlers per event id, queued events (Fire, dispatched at the manager's next
// update, callable from any thread) and immediate ones (FireNow, main thread).
#include "BuiltinAOT/Framework/Event/EventPool.h"
#include "BuiltinAOT/Framework/Event/GameEventArgs.h"

namespace ZK::FW {

class IEventManager {
public:
    using EventHandler = EventPool<GameEventArgs>::EventHandler;

    virtual ~IEventManager() = default;
    virtual int EventHandlerCount() const = 0;
    virtual int EventCount() const = 0;
    virtual int Count(int id) const = 0;
    virtual bool Check(int id, const EventHandler& handler) const = 0;
    virtual void Subscribe(int id, const EventHandler& handler) = 0;
    virtual void Unsubscribe(int id, const EventHandler& handler) = 0;
    virtual void SetDefaultHandler(const EventHandler& handler) = 0;
    virtual void Fire(Engine::Typed* sender, GameEventArgs* e) = 0;
    virtual void FireNow(Engine::Typed* sender, GameEventArgs* e) = 0;
};

}  // namespace ZK::FW
