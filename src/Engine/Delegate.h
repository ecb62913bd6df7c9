#pragma once
// Delegates that compare equal when they call the same function on the same target, as unsubscribing needs,
// and the multicast event built on them.
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <utility>
#include <vector>

#include "Engine/Connection.h"

namespace Engine {

inline uintptr_t NextDelegateIdentity() {
    static std::atomic<uintptr_t> next{0};
    return ++next;
}

template <class Signature>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
public:
    Delegate() = default;
    Delegate(std::nullptr_t) {}

    // A free function: identity is the function's address.
    Delegate(R (*function)(A...)) : m_Call(function), m_Target(nullptr), m_Kind(typeid(R (*)(A...))) {
        std::memcpy(m_Key.data(), &function, sizeof(function));
    }

    // A member function called on an instance: identity is the instance and the member.
    template <class C>
    Delegate(C* instance, R (C::*method)(A...))
        : m_Call([instance, method](A... args) -> R { return (instance->*method)(std::forward<A>(args)...); }),
          m_Target(instance),
          m_Kind(typeid(method)) {
        static_assert(sizeof(method) <= sizeof(Key));
        std::memcpy(m_Key.data(), &method, sizeof(method));
    }
    template <class C>
    Delegate(const C* instance, R (C::*method)(A...) const)
        : m_Call([instance, method](A... args) -> R { return (instance->*method)(std::forward<A>(args)...); }),
          m_Target(instance),
          m_Kind(typeid(method)) {
        static_assert(sizeof(method) <= sizeof(Key));
        std::memcpy(m_Key.data(), &method, sizeof(method));
    }

    // Any callable with an explicit identity (for example the object that subscribes a lambda).
    template <class F>
    static Delegate WithIdentity(const void* identity, F&& callable, uintptr_t tag = 0) {
        Delegate d;
        d.m_Call = std::function<R(A...)>(std::forward<F>(callable));
        d.m_Target = identity;
        d.m_Kind = typeid(void);
        std::memcpy(d.m_Key.data(), &tag, sizeof(tag));
        return d;
    }

    // A callable with no identity of its own: equal only to copies of itself.
    template <class F, class = std::enable_if_t<!std::is_convertible_v<F, R (*)(A...)> &&
                                                !std::is_same_v<std::decay_t<F>, Delegate> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                                                std::is_invocable_r_v<R, F, A...>>>
    Delegate(F&& callable) : m_Call(std::forward<F>(callable)), m_Kind(typeid(Delegate)) {
        uintptr_t id = NextDelegateIdentity();
        std::memcpy(m_Key.data(), &id, sizeof(id));
    }

    R operator()(A... args) const {
        if (!m_Call) throw std::bad_function_call();
        return m_Call(std::forward<A>(args)...);
    }
    explicit operator bool() const { return static_cast<bool>(m_Call); }
    const void* Target() const { return m_Target; }

    bool operator==(const Delegate& other) const {
        if (!m_Call || !other.m_Call) return !m_Call && !other.m_Call;
        return m_Target == other.m_Target && m_Kind == other.m_Kind && m_Key == other.m_Key;
    }
    bool operator==(std::nullptr_t) const { return !m_Call; }

private:
    using Key = std::array<unsigned char, 2 * sizeof(void*)>;
    std::function<R(A...)> m_Call;
    const void* m_Target = nullptr;
    std::type_index m_Kind = typeid(void);
    Key m_Key{};
};

// Multicast event: handlers run in the order they were added; removing a handler removes its last equal
// occurrence; raising walks a snapshot, so handlers may add or remove handlers while it runs. Connect gives a
// Connection that removes exactly that subscription. An owner that lets others subscribe but raises the event
// itself keeps the Event private and hands out its Sink (Sink.h). Not copyable (connections point at it).
template <class... A>
class Event {
public:
    using Handler = Delegate<void(A...)>;

    Event() : m_Core(std::make_shared<Core>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Add(Handler handler) { (void)Connect(std::move(handler)); }
    // Subscribes and gives the handle that unsubscribes exactly this subscription (an empty handler gives an
    // empty connection).
    Connection Connect(Handler handler) {
        if (!handler) return {};
        const uint64_t id = ++m_Core->nextId;
        m_Core->entries.push_back({id, std::move(handler)});
        return Connection(m_Core, id);
    }
    bool Remove(const Handler& handler) {
        auto& entries = m_Core->entries;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->handler == handler) {
                entries.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }
    Event& operator+=(Handler handler) {
        Add(std::move(handler));
        return *this;
    }
    Event& operator-=(const Handler& handler) {
        Remove(handler);
        return *this;
    }
    void Invoke(A... args) const {
        if (m_Core->entries.empty()) return;
        auto snapshot = m_Core->entries;
        for (auto& e : snapshot) e.handler(args...);
    }
    void operator()(A... args) const { Invoke(args...); }
    void Clear() { m_Core->entries.clear(); }
    size_t Count() const { return m_Core->entries.size(); }
    bool Empty() const { return m_Core->entries.empty(); }

private:
    struct Entry {
        uint64_t id;
        Handler handler;
    };
    struct Core final : detail::EventCore {
        std::vector<Entry> entries;
        uint64_t nextId = 0;
        bool RemoveById(uint64_t id) override {
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it->id == id) {
                    entries.erase(it);
                    return true;
                }
            return false;
        }
        bool HasId(uint64_t id) const override {
            for (const Entry& e : entries)
                if (e.id == id) return true;
            return false;
        }
    };
    std::shared_ptr<Core> m_Core;
};

}  // namespace Engine
