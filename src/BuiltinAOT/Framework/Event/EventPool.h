#pragma once
// The publish-and-subscribe engine: handlers per event id, events queued with Fire and dispatched at the next
// Update, or dispatched at once with FireNow. Arguments and queue records come from the reference pool and go
// back to it after dispatch (also when a handler throws, and when Clear drops queued events).
//
// Threads: Fire may be called from any thread. The queue's lock (re-entrant) covers the append in Fire, the
// removal of one event together with its whole dispatch in Update, and Clear; a Fire from another thread while
// the main thread dispatches waits until the handlers of the current event have returned, and a Fire from a
// handler re-enters the lock. Everything else (Subscribe, Unsubscribe, Check, Count, SetDefaultHandler,
// FireNow, Shutdown, and the dispatch itself) is main thread only.
//
// Firing and dispatching allocate nothing once warm: records and arguments are pooled, handler nodes are
// recycled by the framework linked list, and the queue is a ring buffer.
//
// Senders: a queued event never hands its handlers a freed sender. A sender that is an Engine::Object is held
// weakly from Fire to the dispatch; if it has been destroyed by then (or freed), the handlers receive null, as
// every destroyed object reads as null. A sender of any other kind is passed on as given: its owner keeps it
// alive until the queue has been dispatched.
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkMultiDictionary.h"
#include "BuiltinAOT/Framework/Base/ReentrantLock.h"
#include "BuiltinAOT/Framework/Base/RingQueue.h"
#include "BuiltinAOT/Framework/Event/BaseEventArgs.h"
#include "BuiltinAOT/Framework/Event/EventPoolMode.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "BuiltinAOT/Framework/Utility/Utility.Text.h"
#include "Engine/Delegate.h"
#include "Engine/Object.h"

namespace ZK::FW {

template <class T>
class EventPool {
public:
    // Called with the sender (may be null) and the arguments. Handlers compare equal when they call the same
    // function on the same target (Engine::Delegate).
    using EventHandler = Engine::Delegate<void(Engine::Typed* sender, T* e)>;

    // The queued record of one fired event.
    class Event final : public IReference {
    public:
        // The sender as given to Fire; for an object sender, the object while it lives and is not destroyed
        // (read it through LockSender at the dispatch).
        Engine::Typed* Sender() const { return m_Sender; }
        T* EventArgs() const { return m_EventArgs; }
        static Event* Create(Engine::Typed* sender, T* e) {
            Event* record = ReferencePool::Acquire<Event>();
            record->m_Sender = sender;
            record->m_EventArgs = e;
            if (sender)
                if (auto* object = dynamic_cast<Engine::Object*>(sender)) {
                    record->m_SenderObject = object->weak_from_this();
                    record->m_Tracked = !record->m_SenderObject.expired();
                }
            return record;
        }
        // The sender for the handlers, null when it is an object that has been destroyed since Fire; `hold`
        // keeps an object sender alive while the handlers run.
        Engine::Typed* LockSender(std::shared_ptr<Engine::Object>& hold) const {
            if (!m_Tracked) return m_Sender;
            hold = m_SenderObject.lock();
            if (!hold || hold->IsDestroyed()) return nullptr;
            return m_Sender;
        }
        void Clear() override {
            m_Sender = nullptr;
            m_EventArgs = nullptr;
            m_SenderObject.reset();
            m_Tracked = false;
        }

    private:
        Engine::Typed* m_Sender = nullptr;
        T* m_EventArgs = nullptr;
        std::weak_ptr<Engine::Object> m_SenderObject;
        bool m_Tracked = false;
    };

    explicit EventPool(EventPoolMode mode) : m_EventPoolMode(mode) {}
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;
    ~EventPool() { Clear(); }

    // Number of ids that have at least one handler.
    int EventHandlerCount() const { return m_EventHandlers.Count(); }
    // Number of queued events.
    int EventCount() const { return m_EventCount.load(std::memory_order_acquire); }
    int Count(int id) const { return m_EventHandlers[id].Count(); }

    bool Check(int id, const EventHandler& handler) const {
        if (!handler) throw std::runtime_error("Event handler is invalid.");
        return m_EventHandlers.Contains(id, View(handler));
    }

    void Subscribe(int id, const EventHandler& handler) {
        if (!handler) throw std::runtime_error("Event handler is invalid.");
        if (!m_EventHandlers.Contains(id)) {
            m_EventHandlers.Add(id, Own(handler));
            return;
        }
        if (!HasFlag(m_EventPoolMode, EventPoolMode::AllowMultiHandler))
            throw std::runtime_error(Utility::Text::Format("Event '{0}' not allow multi handler.", id));
        if (!HasFlag(m_EventPoolMode, EventPoolMode::AllowDuplicateHandler) && Check(id, handler))
            throw std::runtime_error(Utility::Text::Format("Event '{0}' not allow duplicate handler.", id));
        m_EventHandlers.Add(id, Own(handler));
    }

    // Removes the first equal handler of the id. A dispatch of this id in progress whose next handler is the one
    // removed goes on with the handler after it (dispatches of other ids are not touched).
    void Unsubscribe(int id, const EventHandler& handler) {
        if (!handler) throw std::runtime_error("Event handler is invalid.");
        KeepRunningHandlersAlive();
        for (Dispatch& d : m_CachedNodes) {
            if (d.id == id && d.next && d.next->Value().handler && *d.next->Value().handler == handler)
                d.next = d.next->Next();
        }
        if (!m_EventHandlers.Remove(id, View(handler)))
            throw std::runtime_error(Utility::Text::Format("Event '{0}' not exists specified handler.", id));
    }

    // Called for events whose id has no handler; an empty handler removes it.
    void SetDefaultHandler(const EventHandler& handler) {
        m_DefaultHandler = handler ? std::make_shared<const EventHandler>(handler) : nullptr;
    }

    // Queues the event for the next Update. Any thread.
    void Fire(Engine::Typed* sender, T* e) {
        if (!e) throw std::runtime_error("Event is invalid.");
        Event* record = Event::Create(sender, e);
        std::lock_guard lock(m_EventsLock);
        m_Events.Push(record);
        StoreCount(+1);
    }

    // Dispatches the event at once, without the lock. Main thread.
    void FireNow(Engine::Typed* sender, T* e) {
        if (!e) throw std::runtime_error("Event is invalid.");
        HandleEvent(sender, e);
    }

    // Dispatches every queued event, including those fired while it runs. Main thread.
    void Update(float elapseSeconds, float realElapseSeconds) {
        (void)elapseSeconds;
        (void)realElapseSeconds;
        while (m_EventCount.load(std::memory_order_acquire) > 0) {
            Event* record = nullptr;
            {
                std::lock_guard lock(m_EventsLock);
                if (m_Events.Empty()) break;
                record = m_Events.Pop();
                StoreCount(-1);
                try {
                    std::shared_ptr<Engine::Object> sender;
                    HandleEvent(record->LockSender(sender), record->EventArgs());
                } catch (...) {
                    ReferencePool::Release(record);
                    throw;
                }
            }
            ReferencePool::Release(record);
        }
    }

    // Drops every queued event without dispatching it; records and arguments go back to the reference pool.
    void Clear() {
        std::lock_guard lock(m_EventsLock);
        while (!m_Events.Empty()) {
            Event* record = m_Events.Pop();
            StoreCount(-1);
            if (T* e = record->EventArgs()) ReferencePool::Release(e);
            ReferencePool::Release(record);
        }
    }

    void Shutdown() {
        Clear();
        KeepRunningHandlersAlive();
        m_EventHandlers.Clear();
        // Dispatches in progress end after their current handler (each removes its own entry).
        for (Dispatch& d : m_CachedNodes) d.next = nullptr;
        m_DefaultHandler.reset();
    }

private:
    // A handler in the table, held by shared pointer: a handler that unsubscribes itself (or is unsubscribed,
    // or the pool shut down) while it runs is kept alive until the outermost dispatch returns (see
    // KeepRunningHandlersAlive), so the dispatch itself calls handlers without touching reference counts.
    struct HandlerSlot {
        std::shared_ptr<const EventHandler> handler;
        bool operator==(const HandlerSlot& other) const {
            if (!handler || !other.handler) return handler == other.handler;
            return *handler == *other.handler;
        }
    };
    using Node = FrameworkLinkedListNode<HandlerSlot>;
    // One dispatch in progress: the node of the next handler to call for those arguments.
    struct Dispatch {
        T* e;
        int id;
        Node* next;
        Node* current = nullptr;  // the node whose handler runs, until something may remove it
    };

    // Called before handlers leave the table: the handlers running now are kept until the dispatches end.
    void KeepRunningHandlersAlive() {
        for (Dispatch& d : m_CachedNodes)
            if (d.current) {
                m_RunningHandlers.push_back(d.current->Value().handler);
                d.current = nullptr;
            }
    }
    void EndDispatch(size_t slot) {
        m_CachedNodes.erase(m_CachedNodes.begin() + static_cast<std::ptrdiff_t>(slot));
        if (m_CachedNodes.empty() && !m_RunningHandlers.empty()) m_RunningHandlers.clear();
    }

    static HandlerSlot Own(const EventHandler& handler) { return {std::make_shared<const EventHandler>(handler)}; }
    // A slot that refers to `handler` without owning it (no allocation), for comparisons.
    static HandlerSlot View(const EventHandler& handler) {
        return {std::shared_ptr<const EventHandler>(std::shared_ptr<const EventHandler>(), &handler)};
    }

    void HandleEvent(Engine::Typed* sender, T* e) {
        bool noHandlerException = false;
        const int id = e->Id();
        size_t slot = m_CachedNodes.size();
        bool walking = false;
        try {
            typename FrameworkMultiDictionary<int, HandlerSlot>::Range range;
            if (m_EventHandlers.TryGetValue(id, range)) {
                Node* current = range.First();
                Node* terminal = range.Terminal();
                m_CachedNodes.push_back(Dispatch{e, id, nullptr});
                walking = true;
                while (current && current != terminal) {
                    Node* next = current->Next();
                    m_CachedNodes[slot].next = next != terminal ? next : nullptr;
                    m_CachedNodes[slot].current = current;
                    if (const EventHandler* handler = current->Value().handler.get()) (*handler)(sender, e);
                    m_CachedNodes[slot].current = nullptr;
                    current = m_CachedNodes[slot].next;
                }
                walking = false;
                EndDispatch(slot);
            } else if (m_DefaultHandler) {
                std::shared_ptr<const EventHandler> handler = m_DefaultHandler;
                (*handler)(sender, e);
            } else if (!HasFlag(m_EventPoolMode, EventPoolMode::AllowNoHandler)) {
                noHandlerException = true;
            }
        } catch (...) {
            if (walking && slot < m_CachedNodes.size()) EndDispatch(slot);
            ReferencePool::Release(e);
            throw;
        }
        ReferencePool::Release(e);
        if (noHandlerException)
            throw std::runtime_error(Utility::Text::Format("Event '{0}' not allow no handler.", id));
    }

    FrameworkMultiDictionary<int, HandlerSlot> m_EventHandlers;
    detail::RingQueue<Event*> m_Events;
    detail::ReentrantLock m_EventsLock;
    // The queue length, changed only under m_EventsLock (a plain load and store, no read-modify-write) and read
    // without it by EventCount and the loop of Update.
    std::atomic<int> m_EventCount{0};
    void StoreCount(int delta) {
        m_EventCount.store(m_EventCount.load(std::memory_order_relaxed) + delta, std::memory_order_release);
    }
    std::vector<Dispatch> m_CachedNodes;
    std::vector<std::shared_ptr<const EventHandler>> m_RunningHandlers;  // see KeepRunningHandlersAlive
    EventPoolMode m_EventPoolMode;
    std::shared_ptr<const EventHandler> m_DefaultHandler;
};

}  // namespace ZK::FW
