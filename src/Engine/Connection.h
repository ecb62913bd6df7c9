#pragma once
// A subscription to an Engine::Event, as a handle: Disconnect() removes exactly the handler it was made for,
// so nobody has to rebuild an equal delegate to unsubscribe. A Connection may outlive its event (it then
// does nothing). ScopedConnection disconnects when it goes out of scope; it moves, never copies.
//
// Threads: as the event's (events are used on one thread, normally the main thread).
#include <cstdint>
#include <memory>
#include <utility>

namespace Engine {

namespace detail {
// The part of an event that a connection reaches: the removal of one handler by its connection id.
class EventCore {
public:
    virtual ~EventCore() = default;
    virtual bool RemoveById(uint64_t id) = 0;
    virtual bool HasId(uint64_t id) const = 0;
};
}  // namespace detail

class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::EventCore> core, uint64_t id) : m_Core(std::move(core)), m_Id(id) {}

    // True while the handler is subscribed and the event lives.
    bool Connected() const {
        auto core = m_Core.lock();
        return core && core->HasId(m_Id);
    }
    explicit operator bool() const { return Connected(); }
    // Removes the handler (once; later calls do nothing).
    void Disconnect() {
        if (auto core = m_Core.lock()) core->RemoveById(m_Id);
        m_Core.reset();
    }

private:
    std::weak_ptr<detail::EventCore> m_Core;
    uint64_t m_Id = 0;
};

class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(Connection connection) : m_Connection(std::move(connection)) {}  // NOLINT: from Connect
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&& other) noexcept : m_Connection(std::exchange(other.m_Connection, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            m_Connection.Disconnect();
            m_Connection = std::exchange(other.m_Connection, {});
        }
        return *this;
    }
    ScopedConnection& operator=(Connection connection) {
        m_Connection.Disconnect();
        m_Connection = std::move(connection);
        return *this;
    }
    ~ScopedConnection() { m_Connection.Disconnect(); }

    bool Connected() const { return m_Connection.Connected(); }
    explicit operator bool() const { return Connected(); }
    void Disconnect() { m_Connection.Disconnect(); }
    // Gives up the scope: the handler stays subscribed.
    Connection Release() { return std::exchange(m_Connection, {}); }

private:
    Connection m_Connection;
};

}  // namespace Engine
