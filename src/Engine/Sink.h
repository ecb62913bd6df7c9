#pragma once
// The subscribing side of an Engine::Event: what an owner hands out when others may subscribe and unsubscribe
// but only the owner raises the event. A Sink is a small view; it must not outlive its event.
//
//   class Owner {
//   public:
//       Engine::Sink<int> Changed() { return Engine::Sink<int>(m_Changed); }
//   private:
//       Engine::Event<int> m_Changed;  // Owner calls m_Changed.Invoke(...)
//   };
//   Engine::ScopedConnection c = owner.Changed().Connect([](int v) { ... });  // unsubscribed with `c`
//
// Threads: as the event's.
#include "Engine/Delegate.h"

namespace Engine {

template <class... A>
class Sink {
public:
    using Handler = typename Event<A...>::Handler;

    explicit Sink(Event<A...>& event) : m_Event(&event) {}

    // Subscribes; the connection unsubscribes exactly this subscription (hold it in a ScopedConnection to
    // unsubscribe when the holder goes).
    [[nodiscard]] Connection Connect(Handler handler) const { return m_Event->Connect(std::move(handler)); }
    // Removes the last handler equal to `handler`; false when none.
    bool Disconnect(const Handler& handler) const { return m_Event->Remove(handler); }
    // The same, in the event's own words (subscriptions nobody needs to end on their own).
    const Sink& operator+=(Handler handler) const {
        m_Event->Add(std::move(handler));
        return *this;
    }
    const Sink& operator-=(const Handler& handler) const {
        m_Event->Remove(handler);
        return *this;
    }
    size_t Count() const { return m_Event->Count(); }
    bool Empty() const { return m_Event->Empty(); }

private:
    Event<A...>* m_Event;
};

}  // namespace Engine
