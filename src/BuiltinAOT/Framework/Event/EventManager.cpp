/*
 * Forwards the event interface to a single EventPool that Awake creates. Each other method reaches
 * the pool through Pool(), so Awake must come first. Fire only queues; OnUpdate then dispatches
 * the queue on the main thread, while FireNow skips it.
 */
#include "BuiltinAOT/Framework/Event/EventManager.h"

#include "Engine/Object.h"

namespace ZK::FW {

void EventManager::Awake() {
    FrameworkManagerBase::Awake();
    // The flags combine to 1 | 2 = 3, leaving bit 4 clear, so subscribing an equal handler twice
    // throws.
    m_EventPool = std::make_unique<EventPool<GameEventArgs>>(EventPoolMode::AllowNoHandler |
                                                             EventPoolMode::AllowMultiHandler);
}

EventPool<GameEventArgs>& EventManager::Pool() const {
    if (!m_EventPool) throw Engine::NullReferenceException("The event manager has not been created yet.");
    return *m_EventPool;
}

void EventManager::OnUpdate(float elapseSeconds, float realElapseSeconds) { Pool().Update(elapseSeconds, realElapseSeconds); }
// Empties the pool but keeps it, so later calls find no handlers rather than throw.
void EventManager::Shutdown() { Pool().Shutdown(); }
int EventManager::EventHandlerCount() const { return Pool().EventHandlerCount(); }
int EventManager::EventCount() const { return Pool().EventCount(); }
int EventManager::Count(int id) const { return Pool().Count(id); }
bool EventManager::Check(int id, const EventHandler& handler) const { return Pool().Check(id, handler); }
void EventManager::Subscribe(int id, const EventHandler& handler) { Pool().Subscribe(id, handler); }
void EventManager::Unsubscribe(int id, const EventHandler& handler) { Pool().Unsubscribe(id, handler); }
void EventManager::SetDefaultHandler(const EventHandler& handler) { Pool().SetDefaultHandler(handler); }
void EventManager::Fire(Engine::Typed* sender, GameEventArgs* e) { Pool().Fire(sender, e); }
void EventManager::FireNow(Engine::Typed* sender, GameEventArgs* e) { Pool().FireNow(sender, e); }

}  // namespace ZK::FW
