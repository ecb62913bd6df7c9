/*
 * Stores the shared text values and tells subscribers about each Set. The handler list is
 * copy-on-write: subscribing and unsubscribing build a new vector under the mutex and swap it in,
 * while Set walks the vector it picked up without holding the lock. A handler may therefore
 * subscribe or unsubscribe while it is being called.
 */
#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"

namespace ZK::FW {

GlobalDataCache::DataChangedEvent& GlobalDataCache::DataChangedEvent::operator+=(DataChangedHandler handler) {
    if (!handler) return *this;
    std::lock_guard lock(m_Mutex);
    // The published vector is never edited in place, because a raise may still be walking it.
    auto next = m_Handlers ? std::make_shared<Handlers>(*m_Handlers) : std::make_shared<Handlers>();
    next->push_back(std::move(handler));
    m_Handlers = std::move(next);
    return *this;
}

GlobalDataCache::DataChangedEvent& GlobalDataCache::DataChangedEvent::operator-=(const DataChangedHandler& handler) {
    std::lock_guard lock(m_Mutex);
    if (!m_Handlers) return *this;
    // Searches from the back: removing A from A, B, A leaves A, B. The test-then-decrement form
    // ends properly at index 0 with an unsigned counter.
    for (size_t i = m_Handlers->size(); i-- > 0;) {
        if ((*m_Handlers)[i] == handler) {
            auto next = std::make_shared<Handlers>(*m_Handlers);
            next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
            m_Handlers = std::move(next);
            break;
        }
    }
    return *this;
}

size_t GlobalDataCache::DataChangedEvent::Count() const {
    std::lock_guard lock(m_Mutex);
    return m_Handlers ? m_Handlers->size() : 0;
}

std::shared_ptr<const GlobalDataCache::DataChangedEvent::Handlers> GlobalDataCache::DataChangedEvent::Snapshot() const {
    std::lock_guard lock(m_Mutex);
    return m_Handlers;
}

std::unordered_map<std::string, std::string>& GlobalDataCache::DataCache() {
    static std::unordered_map<std::string, std::string> cache;
    return cache;
}

std::string GlobalDataCache::Get(const std::string& key) {
    auto& cache = DataCache();
    auto it = cache.find(key);
    return it == cache.end() ? std::string() : it->second;
}

void GlobalDataCache::Set(const std::string& key, const std::string& value) {
    DataCache()[key] = value;
    // Taken once per Set, so a handler added during the raise is first called by the next Set, and
    // one removed during it still gets this call.
    auto handlers = OnDataChanged.Snapshot();
    if (!handlers) return;
    for (const auto& handler : *handlers) handler(key, value);
}

bool GlobalDataCache::HasKey(const std::string& key) const { return DataCache().count(key) != 0; }

void GlobalDataCache::Remove(const std::string& key) { DataCache().erase(key); }

void GlobalDataCache::Clear() { DataCache().clear(); }

}  // namespace ZK::FW
