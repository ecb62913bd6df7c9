#pragma once
// The process-wide store of text values by text key that the subsystems share (SDK ids, the "dll_loaded"
// flag, ...). The data is one static table shared by every instance; the OnDataChanged subscribers belong to
// the instance, so after CleanInstance() the next Instance() sees the same data and has no subscribers.
//
// Set raises OnDataChanged(key, value) synchronously on the caller's thread after the store changed, on every
// call (also when the value is unchanged); Remove and Clear raise nothing. A handler's exception reaches the
// caller of Set, the value stays stored. Keys compare exactly (case-sensitive).
//
// Subscribing and unsubscribing are safe from any thread; Get, Set, HasKey, Remove and Clear must not run on
// two threads at once.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "BuiltinAOT/Framework/Base/IKeyValueDataProvider.h"
#include "BuiltinAOT/Framework/Base/Singleton.h"
#include "Engine/Delegate.h"

namespace ZK::FW {

class GlobalDataCache : public Singleton<GlobalDataCache>, public IKeyValueDataProvider {
public:
    using DataChangedHandler = Engine::Delegate<void(const std::string& key, const std::string& value)>;

    // A multicast event whose subscription is safe from any thread; raising walks a snapshot in
    // subscription order. Removing takes away the last equal subscription; an absent handler changes nothing.
    class DataChangedEvent {
    public:
        DataChangedEvent& operator+=(DataChangedHandler handler);
        DataChangedEvent& operator-=(const DataChangedHandler& handler);
        size_t Count() const;

    private:
        friend class GlobalDataCache;
        using Handlers = std::vector<DataChangedHandler>;
        std::shared_ptr<const Handlers> Snapshot() const;

        mutable std::mutex m_Mutex;
        std::shared_ptr<const Handlers> m_Handlers;
    };

    // The stored value, or the empty text for an absent key.
    std::string Get(const std::string& key) override;
    // Adds or replaces the value, then raises OnDataChanged(key, value).
    void Set(const std::string& key, const std::string& value) override;
    bool HasKey(const std::string& key) const;
    void Remove(const std::string& key);
    void Clear();

    DataChangedEvent OnDataChanged;

private:
    static std::unordered_map<std::string, std::string>& DataCache();
};

}  // namespace ZK::FW
