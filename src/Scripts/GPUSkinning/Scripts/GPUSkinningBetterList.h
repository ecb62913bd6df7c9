#pragma once
// A growable list that keeps its buffer between uses: `size` items in use, growth by `bufferIncrement` slots.
// The indexer reads and writes the buffer directly, bounded by the buffer's length (not by `size`); an index
// outside the buffer throws std::out_of_range. Main thread only.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

template <class T>
class GPUSkinningBetterList {
public:
    explicit GPUSkinningBetterList(int32_t bufferIncrement) : m_BufferIncrement(std::max(1, bufferIncrement)) {}

    // The buffer (nullptr while there is none) and its length.
    T* Buffer() { return m_Buffer ? m_Buffer->data() : nullptr; }
    int32_t BufferLength() const { return m_Buffer ? static_cast<int32_t>(m_Buffer->size()) : 0; }
    int32_t size = 0;
    int32_t BufferIncrement() const { return m_BufferIncrement; }

    T& operator[](int32_t i) {
        if (!m_Buffer || i < 0 || i >= BufferLength()) throw std::out_of_range("GPUSkinningBetterList index");
        return (*m_Buffer)[static_cast<size_t>(i)];
    }

    void Add(const T& item) {
        if (!m_Buffer || size == BufferLength()) Resize(BufferLength() + m_BufferIncrement);
        (*m_Buffer)[static_cast<size_t>(size++)] = item;
    }

    void AddRange(const std::vector<T>* items) {
        if (!items || items->empty()) return;
        int32_t n = static_cast<int32_t>(items->size());
        if (!m_Buffer)
            Resize(std::max(m_BufferIncrement, n));
        else if (size + n > BufferLength())
            Resize(std::max(BufferLength() + m_BufferIncrement, size + n));
        std::copy(items->begin(), items->end(), m_Buffer->begin() + size);
        size += n;
    }

    void RemoveAt(int32_t i) {
        if (i < 0 || i >= size) return;
        auto& b = *m_Buffer;
        std::move(b.begin() + i + 1, b.begin() + size, b.begin() + i);
        b[static_cast<size_t>(--size)] = T{};
    }

    T Pop() {
        if (size == 0) return T{};
        T item = (*m_Buffer)[static_cast<size_t>(size - 1)];
        (*m_Buffer)[static_cast<size_t>(--size)] = T{};
        return item;
    }

    T Peek() const { return size == 0 ? T{} : (*m_Buffer)[static_cast<size_t>(size - 1)]; }
    void Clear() { size = 0; }
    void Release() {
        m_Buffer.reset();
        size = 0;
    }

private:
    void Resize(int32_t length) {
        auto next = std::make_unique<std::vector<T>>(static_cast<size_t>(length));
        if (m_Buffer) std::copy(m_Buffer->begin(), m_Buffer->begin() + size, next->begin());
        m_Buffer = std::move(next);
    }

    std::unique_ptr<std::vector<T>> m_Buffer;
    int32_t m_BufferIncrement;
};
