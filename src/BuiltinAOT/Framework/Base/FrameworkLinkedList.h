#pragma once
// A doubly linked list whose callers hold node handles, and which keeps the nodes it no longer uses in a cache
// (first in, first out) and hands them out again instead of allocating new ones. Every cached node holds the
// default value of T, so the cache keeps nothing alive.
//
// Nodes are owned by the list (linked or cached); a node that the caller creates itself stays the caller's
// until it is linked. A node handle stays valid until the list is destroyed or ClearCachedNodes runs, but once
// removed it may be handed out again for another value: do not use it after removing it.
//
// Not thread-safe: one thread at a time. Enumerating while the list changes fails at the next step.
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

namespace ZK::FW {

template <class T>
class FrameworkLinkedList;

template <class T>
class FrameworkLinkedListNode {
public:
    explicit FrameworkLinkedListNode(T value = T()) : m_Value(std::move(value)) {}
    FrameworkLinkedListNode(const FrameworkLinkedListNode&) = delete;
    FrameworkLinkedListNode& operator=(const FrameworkLinkedListNode&) = delete;

    T& Value() { return m_Value; }
    const T& Value() const { return m_Value; }
    void SetValue(T value) { m_Value = std::move(value); }
    // The following node; nullptr after the last node (and for a node that is not linked).
    FrameworkLinkedListNode* Next() const { return m_List ? m_Next : nullptr; }
    FrameworkLinkedListNode* Previous() const { return m_List ? m_Previous : nullptr; }
    // The list this node is linked in; nullptr when detached or cached.
    FrameworkLinkedList<T>* List() const { return m_List; }

private:
    friend class FrameworkLinkedList<T>;
    T m_Value;
    FrameworkLinkedList<T>* m_List = nullptr;
    FrameworkLinkedListNode* m_Next = nullptr;
    FrameworkLinkedListNode* m_Previous = nullptr;
    bool m_Cached = false;
};

template <class T>
class FrameworkLinkedList {
public:
    using Node = FrameworkLinkedListNode<T>;

    FrameworkLinkedList() = default;
    FrameworkLinkedList(const FrameworkLinkedList&) = delete;
    FrameworkLinkedList& operator=(const FrameworkLinkedList&) = delete;
    ~FrameworkLinkedList() {
        for (Node* n = m_First; n;) {
            Node* next = n->m_Next;
            delete n;
            n = next;
        }
        ClearCachedNodes();
    }

    int Count() const { return m_Count; }
    int CachedNodeCount() const { return m_CachedCount; }
    Node* First() const { return m_First; }
    Node* Last() const { return m_Last; }

    Node* AddFirst(T value) {
        Node* node = Acquire(std::move(value));
        LinkBefore(m_First, node);
        return node;
    }
    Node* AddLast(T value) {
        Node* node = Acquire(std::move(value));
        LinkBefore(nullptr, node);
        return node;
    }
    Node* AddBefore(Node* node, T value) {
        CheckOwned(node);
        Node* added = Acquire(std::move(value));
        LinkBefore(node, added);
        return added;
    }
    Node* AddAfter(Node* node, T value) {
        CheckOwned(node);
        Node* added = Acquire(std::move(value));
        LinkBefore(node->m_Next, added);
        return added;
    }
    // Links a detached node that the caller made; the list owns it from then on.
    void AddFirst(std::unique_ptr<Node> newNode) { LinkBefore(m_First, TakeNew(std::move(newNode))); }
    void AddLast(std::unique_ptr<Node> newNode) { LinkBefore(nullptr, TakeNew(std::move(newNode))); }
    void AddBefore(Node* node, std::unique_ptr<Node> newNode) {
        CheckOwned(node);
        LinkBefore(node, TakeNew(std::move(newNode)));
    }
    void AddAfter(Node* node, std::unique_ptr<Node> newNode) {
        CheckOwned(node);
        LinkBefore(node->m_Next, TakeNew(std::move(newNode)));
    }
    // The collection form of adding: AddLast.
    void Add(T value) { AddLast(std::move(value)); }

    // Removes the first node holding an equal value; whether one was found.
    bool Remove(const T& value) {
        Node* node = Find(value);
        if (!node) return false;
        Remove(node);
        return true;
    }
    void Remove(Node* node) {
        CheckOwned(node);
        Unlink(node);
        ReleaseNode(node);
    }
    void RemoveFirst() {
        if (!m_First) throw std::runtime_error("First is invalid.");
        Remove(m_First);
    }
    void RemoveLast() {
        if (!m_Last) throw std::runtime_error("Last is invalid.");
        Remove(m_Last);
    }
    // Releases every node, in list order, then empties the list.
    void Clear() {
        Node* n = m_First;
        m_First = m_Last = nullptr;
        m_Count = 0;
        ++m_Version;
        while (n) {
            Node* next = n->m_Next;
            ReleaseNode(n);
            n = next;
        }
    }
    void ClearCachedNodes() {
        for (Node* n = m_CacheFirst; n;) {
            Node* next = n->m_Next;
            delete n;
            n = next;
        }
        m_CacheFirst = m_CacheLast = nullptr;
        m_CachedCount = 0;
    }

    bool Contains(const T& value) const { return Find(value) != nullptr; }
    Node* Find(const T& value) const {
        for (Node* n = m_First; n; n = n->m_Next)
            if (n->m_Value == value) return n;
        return nullptr;
    }
    Node* FindLast(const T& value) const {
        for (Node* n = m_Last; n; n = n->m_Previous)
            if (n->m_Value == value) return n;
        return nullptr;
    }
    // Copies the values in order into `array` from `index`.
    void CopyTo(std::span<T> array, int index) const {
        if (index < 0 || static_cast<size_t>(index) > array.size()) throw std::out_of_range("Index is invalid.");
        if (array.size() - static_cast<size_t>(index) < static_cast<size_t>(m_Count))
            throw std::invalid_argument("Array is not long enough.");
        size_t i = static_cast<size_t>(index);
        for (Node* n = m_First; n; n = n->m_Next) array[i++] = n->m_Value;
    }

    // A walk over the values in list order; a change of the list makes the next step throw.
    class Enumerator {
    public:
        explicit Enumerator(const FrameworkLinkedList* list) : m_List(list) {
            if (!list) throw std::runtime_error("Linked list is invalid.");
            Reset();
        }
        bool MoveNext() {
            Check();
            if (!m_Next) {
                m_Current = nullptr;
                return false;
            }
            m_Current = m_Next;
            m_Next = m_Next->m_Next;
            return true;
        }
        const T& Current() const { return m_Current ? m_Current->m_Value : DefaultValue(); }
        void Reset() {
            m_Version = m_List->m_Version;
            m_Next = m_List->m_First;
            m_Current = nullptr;
        }
        void Dispose() {}

    private:
        void Check() const {
            if (m_Version != m_List->m_Version)
                throw std::runtime_error("Collection was modified; enumeration operation may not execute.");
        }
        static const T& DefaultValue() {
            static const T value{};
            return value;
        }
        const FrameworkLinkedList* m_List;
        Node* m_Next = nullptr;
        Node* m_Current = nullptr;
        unsigned m_Version = 0;
    };
    Enumerator GetEnumerator() const { return Enumerator(this); }

    // Range-for over the values, with the same check as the enumerator.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        Iterator() = default;
        Iterator(const FrameworkLinkedList* list, Node* node) : m_List(list), m_Node(node), m_Version(list->m_Version) {}
        const T& operator*() const { return m_Node->m_Value; }
        Iterator& operator++() {
            if (m_Version != m_List->m_Version)
                throw std::runtime_error("Collection was modified; enumeration operation may not execute.");
            m_Node = m_Node->m_Next;
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_Node == o.m_Node; }

    private:
        const FrameworkLinkedList* m_List = nullptr;
        Node* m_Node = nullptr;
        unsigned m_Version = 0;
    };
    Iterator begin() const { return Iterator(this, m_First); }
    Iterator end() const { return Iterator(this, nullptr); }

private:
    void CheckOwned(const Node* node) const {
        if (!node) throw std::invalid_argument("Node is invalid.");
        if (node->m_List != this) throw std::invalid_argument("The linked list node does not belong to this linked list.");
    }
    Node* TakeNew(std::unique_ptr<Node> node) {
        if (!node) throw std::invalid_argument("Node is invalid.");
        if (node->m_List || node->m_Cached)
            throw std::invalid_argument("The linked list node already belongs to a linked list.");
        return node.release();
    }
    // Takes a node from the cache (oldest first) or makes one.
    Node* Acquire(T value) {
        if (Node* n = m_CacheFirst) {
            m_CacheFirst = n->m_Next;
            if (!m_CacheFirst) m_CacheLast = nullptr;
            --m_CachedCount;
            n->m_Next = nullptr;
            n->m_Cached = false;
            n->m_Value = std::move(value);
            return n;
        }
        return new Node(std::move(value));
    }
    // Resets the node's value and appends it to the cache.
    void ReleaseNode(Node* n) {
        n->m_Value = T();
        n->m_List = nullptr;
        n->m_Previous = nullptr;
        n->m_Next = nullptr;
        n->m_Cached = true;
        if (m_CacheLast)
            m_CacheLast->m_Next = n;
        else
            m_CacheFirst = n;
        m_CacheLast = n;
        ++m_CachedCount;
    }
    // Links `node` before `before` (at the end when `before` is nullptr).
    void LinkBefore(Node* before, Node* node) {
        node->m_List = this;
        node->m_Next = before;
        node->m_Previous = before ? before->m_Previous : m_Last;
        if (node->m_Previous)
            node->m_Previous->m_Next = node;
        else
            m_First = node;
        if (before)
            before->m_Previous = node;
        else
            m_Last = node;
        ++m_Count;
        ++m_Version;
    }
    void Unlink(Node* node) {
        if (node->m_Previous)
            node->m_Previous->m_Next = node->m_Next;
        else
            m_First = node->m_Next;
        if (node->m_Next)
            node->m_Next->m_Previous = node->m_Previous;
        else
            m_Last = node->m_Previous;
        --m_Count;
        ++m_Version;
    }

    Node* m_First = nullptr;
    Node* m_Last = nullptr;
    int m_Count = 0;
    unsigned m_Version = 0;
    Node* m_CacheFirst = nullptr;
    Node* m_CacheLast = nullptr;
    int m_CachedCount = 0;
};

}  // namespace ZK::FW
