#pragma once
// A dictionary from a key to several values. All values of all keys live in one FrameworkLinkedList; each key's
// values form one contiguous run closed by a sentinel node (holding the default value), so adding and removing
// values allocates nothing once the list's node cache is warm. Keys keep the order in which they were first
// added (the walk over the pairs exposes it).
//
// Not thread-safe: one thread at a time.
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "BuiltinAOT/Framework/Base/FrameworkLinkedList.h"
#include "BuiltinAOT/Framework/Base/FrameworkLinkedListRange.h"

namespace ZK::FW {

template <class TKey, class TValue>
class FrameworkMultiDictionary {
public:
    using Range = FrameworkLinkedListRange<TValue>;
    using Node = FrameworkLinkedListNode<TValue>;
    using Pair = std::pair<const TKey, Range>;

    FrameworkMultiDictionary() = default;
    FrameworkMultiDictionary(const FrameworkMultiDictionary&) = delete;
    FrameworkMultiDictionary& operator=(const FrameworkMultiDictionary&) = delete;

    // Number of keys (not of values).
    int Count() const { return static_cast<int>(m_Order.size()); }
    // The key's range; an invalid range when the key is absent.
    Range operator[](const TKey& key) const {
        auto it = m_Index.find(key);
        return it == m_Index.end() ? Range() : it->second->second;
    }
    bool Contains(const TKey& key) const { return m_Index.find(key) != m_Index.end(); }
    bool Contains(const TKey& key, const TValue& value) const {
        auto it = m_Index.find(key);
        return it != m_Index.end() && it->second->second.Contains(value);
    }
    bool TryGetValue(const TKey& key, Range& range) const {
        auto it = m_Index.find(key);
        if (it == m_Index.end()) {
            range = Range();
            return false;
        }
        range = it->second->second;
        return true;
    }

    void Add(const TKey& key, TValue value) {
        auto it = m_Index.find(key);
        if (it != m_Index.end()) {
            m_LinkedList.AddBefore(it->second->second.Terminal(), std::move(value));
            return;
        }
        Node* first = m_LinkedList.AddLast(std::move(value));
        Node* terminal = m_LinkedList.AddLast(TValue());
        m_Order.emplace_back(key, Range(first, terminal));
        m_Index.emplace(key, std::prev(m_Order.end()));
        ++m_Version;
    }

    // Removes the first equal value under the key; whether one was there.
    bool Remove(const TKey& key, const TValue& value) {
        auto it = m_Index.find(key);
        if (it == m_Index.end()) return false;
        Range& range = it->second->second;
        Node* terminal = range.Terminal();
        for (Node* current = range.First(); current && current != terminal; current = current->Next()) {
            if (!(current->Value() == value)) continue;
            if (current == range.First()) {
                Node* next = current->Next();
                if (next == terminal) {
                    m_LinkedList.Remove(terminal);
                    EraseKey(it);
                } else {
                    range = Range(next, terminal);
                }
            }
            m_LinkedList.Remove(current);
            return true;
        }
        return false;
    }

    // Removes the key and every value under it; whether the key was there.
    bool RemoveAll(const TKey& key) {
        auto it = m_Index.find(key);
        if (it == m_Index.end()) return false;
        Range range = it->second->second;
        EraseKey(it);
        Node* current = range.First();
        while (current) {
            Node* next = current->Next();
            bool last = current == range.Terminal();
            m_LinkedList.Remove(current);
            if (last) break;
            current = next;
        }
        return true;
    }

    void Clear() {
        m_Index.clear();
        m_Order.clear();
        ++m_Version;
        m_LinkedList.Clear();
    }

    // The shared list (its node cache shows how many nodes wait for reuse).
    const FrameworkLinkedList<TValue>& LinkedList() const { return m_LinkedList; }

    // A walk over the pairs (key, range) in key order; adding or removing a key makes the next step throw.
    class Enumerator {
    public:
        explicit Enumerator(const FrameworkMultiDictionary* dictionary) : m_Dictionary(dictionary) {
            if (!dictionary) throw std::runtime_error("Dictionary is invalid.");
            Reset();
        }
        bool MoveNext() {
            if (m_Version != m_Dictionary->m_Version)
                throw std::runtime_error("Collection was modified; enumeration operation may not execute.");
            if (m_Next == m_Dictionary->m_Order.end()) {
                m_Current = m_Dictionary->m_Order.end();
                return false;
            }
            m_Current = m_Next++;
            return true;
        }
        const Pair& Current() const { return *m_Current; }
        void Reset() {
            m_Version = m_Dictionary->m_Version;
            m_Next = m_Dictionary->m_Order.begin();
            m_Current = m_Dictionary->m_Order.end();
        }
        void Dispose() {}

    private:
        const FrameworkMultiDictionary* m_Dictionary;
        typename std::list<Pair>::const_iterator m_Next;
        typename std::list<Pair>::const_iterator m_Current;
        unsigned m_Version = 0;
    };
    Enumerator GetEnumerator() const { return Enumerator(this); }

    // Range-for over the pairs (no modification check).
    auto begin() const { return m_Order.begin(); }
    auto end() const { return m_Order.end(); }

private:
    using Order = std::list<std::pair<const TKey, Range>>;
    void EraseKey(typename std::unordered_map<TKey, typename Order::iterator>::iterator it) {
        auto orderIt = it->second;
        m_Index.erase(it);
        m_Order.erase(orderIt);
        ++m_Version;
    }

    FrameworkLinkedList<TValue> m_LinkedList;
    Order m_Order;
    std::unordered_map<TKey, typename Order::iterator> m_Index;
    unsigned m_Version = 0;
};

}  // namespace ZK::FW
