#pragma once
// The record of loads that BundleResourceMgr keeps: for each key (an asset's instance id, a scene's or a
// video's asset path) the package handles of the loads that produced it, in the order they were recorded.
// An unload takes out the oldest handle (first in, first out); a key goes with its last handle, so the table
// never keeps an empty entry. The table shares the handles it holds, so a recorded load stays loaded until
// its handle is taken out and released. Main thread only, like the manager.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>

namespace ZK::Game {

template <class Key, class Handle>
class BundleHandleTable {
public:
    using HandlePtr = std::shared_ptr<Handle>;
    enum class AddResult {
        Added,              // the key's first handle
        AddedBehindOthers,  // recorded after the key's earlier loads
        AlreadyHeld,        // the key holds this very handle already: not recorded twice
    };

    AddResult Add(const Key& key, const HandlePtr& handle) {
        std::deque<HandlePtr>& handles = m_Table[key];
        if (std::find(handles.begin(), handles.end(), handle) != handles.end()) return AddResult::AlreadyHeld;
        handles.push_back(handle);
        return handles.size() == 1 ? AddResult::Added : AddResult::AddedBehindOthers;
    }

    // The key's oldest handle, taken out of the table; nullptr when the key has none.
    HandlePtr TakeOldest(const Key& key) {
        auto it = m_Table.find(key);
        if (it == m_Table.end()) return nullptr;
        HandlePtr handle = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) m_Table.erase(it);
        return handle;
    }

    // Puts a taken handle back first in line, for an unload that did not happen.
    void PutBack(const Key& key, HandlePtr handle) { m_Table[key].push_front(std::move(handle)); }

    // The number of recorded loads, over all keys.
    size_t Count() const {
        size_t n = 0;
        for (const auto& [key, handles] : m_Table) n += handles.size();
        return n;
    }

private:
    std::unordered_map<Key, std::deque<HandlePtr>> m_Table;
};

}  // namespace ZK::Game
