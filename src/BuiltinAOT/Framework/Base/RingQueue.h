#pragma once
// A first-in first-out queue over one growing ring buffer: once it has grown to the largest length it held,
// pushing and popping allocate nothing (a std::deque allocates and frees blocks as it cycles). The capacity is a
// power of two, so positions wrap with a mask. Not locked.
#include <cstddef>
#include <utility>
#include <vector>

namespace ZK::FW::detail {

template <class T>
class RingQueue {
public:
    size_t Size() const { return m_Size; }
    bool Empty() const { return m_Size == 0; }

    void Push(T value) {
        if (m_Size == m_Slots.size()) Grow();
        m_Slots[(m_Head + m_Size) & (m_Slots.size() - 1)] = std::move(value);
        ++m_Size;
    }
    // The oldest value, taken out. The queue must not be empty.
    T Pop() {
        T value = std::move(m_Slots[m_Head]);
        m_Slots[m_Head] = T();
        m_Head = (m_Head + 1) & (m_Slots.size() - 1);
        --m_Size;
        return value;
    }
    // The i-th oldest value.
    const T& At(size_t i) const { return m_Slots[(m_Head + i) & (m_Slots.size() - 1)]; }
    void Clear() {
        while (m_Size > 0) Pop();
        m_Head = 0;
    }

private:
    void Grow() {
        std::vector<T> slots(m_Slots.empty() ? 8 : m_Slots.size() * 2);
        for (size_t i = 0; i < m_Size; ++i) slots[i] = std::move(m_Slots[(m_Head + i) & (m_Slots.size() - 1)]);
        m_Slots.swap(slots);
        m_Head = 0;
    }

    std::vector<T> m_Slots;
    size_t m_Head = 0;
    size_t m_Size = 0;
};

}  // namespace ZK::FW::detail
