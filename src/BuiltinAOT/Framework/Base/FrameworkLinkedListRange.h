#pragma once
// A run of consecutive nodes of a FrameworkLinkedList, from a first node up to (not including) a terminal node.
// A plain value; a default-constructed range is invalid. Walking a range follows the links as they are at each
// step and does not detect changes of the list.
#include <iterator>
#include <stdexcept>

#include "BuiltinAOT/Framework/Base/FrameworkLinkedList.h"

namespace ZK::FW {

template <class T>
class FrameworkLinkedListRange {
public:
    using Node = FrameworkLinkedListNode<T>;

    FrameworkLinkedListRange() = default;
    // Throws "Range is invalid." when either end is missing or both are the same node.
    FrameworkLinkedListRange(Node* first, Node* terminal) : m_First(first), m_Terminal(terminal) {
        if (!first || !terminal || first == terminal) throw std::runtime_error("Range is invalid.");
    }

    bool IsValid() const { return m_First && m_Terminal && m_First != m_Terminal; }
    Node* First() const { return m_First; }
    Node* Terminal() const { return m_Terminal; }
    // 0 for an invalid range; the count also stops at the end of the list.
    int Count() const {
        if (!IsValid()) return 0;
        int count = 0;
        for (Node* n = m_First; n && n != m_Terminal; n = n->Next()) ++count;
        return count;
    }
    bool Contains(const T& value) const {
        if (!IsValid()) return false;
        for (Node* n = m_First; n && n != m_Terminal; n = n->Next())
            if (n->Value() == value) return true;
        return false;
    }

    class Enumerator {
    public:
        explicit Enumerator(const FrameworkLinkedListRange& range) : m_Range(range) {
            if (!range.IsValid()) throw std::runtime_error("Range is invalid.");
            Reset();
        }
        bool MoveNext() {
            if (!m_Current || m_Current == m_Range.m_Terminal) return false;
            m_CurrentValue = m_Current->Value();
            m_Current = m_Current->Next();
            return true;
        }
        const T& Current() const { return m_CurrentValue; }
        void Reset() {
            m_Current = m_Range.m_First;
            m_CurrentValue = T();
        }
        void Dispose() {}

    private:
        FrameworkLinkedListRange m_Range;
        Node* m_Current = nullptr;
        T m_CurrentValue{};
    };
    Enumerator GetEnumerator() const { return Enumerator(*this); }

    // Range-for over the values; an invalid range throws "Range is invalid.".
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        Iterator() = default;
        Iterator(Node* node, Node* terminal) : m_Node(node == terminal ? nullptr : node), m_Terminal(terminal) {}
        const T& operator*() const { return m_Node->Value(); }
        Iterator& operator++() {
            m_Node = m_Node->Next();
            if (m_Node == m_Terminal) m_Node = nullptr;
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_Node == o.m_Node; }

    private:
        Node* m_Node = nullptr;
        Node* m_Terminal = nullptr;
    };
    Iterator begin() const {
        if (!IsValid()) throw std::runtime_error("Range is invalid.");
        return Iterator(m_First, m_Terminal);
    }
    Iterator end() const { return Iterator(nullptr, m_Terminal); }

private:
    Node* m_First = nullptr;
    Node* m_Terminal = nullptr;
};

}  // namespace ZK::FW
