#pragma once
// Structures to bytes and back in their native layout, through one cached block of native memory that only
// grows, in steps of 4096 bytes. Structures are trivially copyable types. Main thread: the block is shared.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace ZK::FW::Utility {

class Marshal {
public:
    static constexpr int BlockSize = 4096;

    static int CachedHGlobalSize() { return s_CachedHGlobalSize; }
    // A negative size throws "Ensure size is invalid."; a larger size replaces the block by one rounded up to
    // a multiple of 4096 bytes.
    static void EnsureCachedHGlobalSize(int ensureSize);
    static void FreeCachedHGlobal();

    template <class T>
    static std::vector<uint8_t> StructureToBytes(const T& structure) {
        return StructureToBytes(structure, static_cast<int>(sizeof(T)));
    }
    template <class T>
    static std::vector<uint8_t> StructureToBytes(const T& structure, int structureSize) {
        if (structureSize < 0) throw std::runtime_error("Structure size is invalid.");
        std::vector<uint8_t> result(static_cast<size_t>(structureSize));
        Write(structure, structureSize, result.data());
        return result;
    }
    template <class T>
    static void StructureToBytes(const T& structure, std::span<uint8_t> result) {
        StructureToBytes(structure, static_cast<int>(sizeof(T)), result, 0);
    }
    template <class T>
    static void StructureToBytes(const T& structure, int structureSize, std::span<uint8_t> result) {
        StructureToBytes(structure, structureSize, result, 0);
    }
    template <class T>
    static void StructureToBytes(const T& structure, std::span<uint8_t> result, int startIndex) {
        StructureToBytes(structure, static_cast<int>(sizeof(T)), result, startIndex);
    }
    // Throws "Structure size is invalid.", "Start index is invalid." or "Result length is not enough.".
    template <class T>
    static void StructureToBytes(const T& structure, int structureSize, std::span<uint8_t> result, int startIndex) {
        if (structureSize < 0) throw std::runtime_error("Structure size is invalid.");
        if (startIndex < 0) throw std::runtime_error("Start index is invalid.");
        if (static_cast<size_t>(startIndex) + static_cast<size_t>(structureSize) > result.size())
            throw std::runtime_error("Result length is not enough.");
        Write(structure, structureSize, result.data() + startIndex);
    }

    template <class T>
    static T BytesToStructure(std::span<const uint8_t> buffer) {
        return BytesToStructure<T>(static_cast<int>(sizeof(T)), buffer, 0);
    }
    template <class T>
    static T BytesToStructure(std::span<const uint8_t> buffer, int startIndex) {
        return BytesToStructure<T>(static_cast<int>(sizeof(T)), buffer, startIndex);
    }
    template <class T>
    static T BytesToStructure(int structureSize, std::span<const uint8_t> buffer) {
        return BytesToStructure<T>(structureSize, buffer, 0);
    }
    // Throws "Structure size is invalid.", "Start index is invalid." or "Buffer length is not enough.".
    template <class T>
    static T BytesToStructure(int structureSize, std::span<const uint8_t> buffer, int startIndex) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>);
        if (structureSize < 0) throw std::runtime_error("Structure size is invalid.");
        if (startIndex < 0) throw std::runtime_error("Start index is invalid.");
        if (static_cast<size_t>(startIndex) + static_cast<size_t>(structureSize) > buffer.size())
            throw std::runtime_error("Buffer length is not enough.");
        EnsureCachedHGlobalSize(structureSize);
        std::memcpy(s_CachedHGlobalPtr, buffer.data() + startIndex, static_cast<size_t>(structureSize));
        T value{};
        std::memcpy(&value, s_CachedHGlobalPtr, std::min(sizeof(T), static_cast<size_t>(structureSize)));
        return value;
    }

private:
    template <class T>
    static void Write(const T& structure, int structureSize, uint8_t* out) {
        static_assert(std::is_trivially_copyable_v<T>);
        EnsureCachedHGlobalSize(structureSize);
        if (structureSize == 0) return;
        std::memcpy(s_CachedHGlobalPtr, &structure, std::min(sizeof(T), static_cast<size_t>(structureSize)));
        std::memcpy(out, s_CachedHGlobalPtr, static_cast<size_t>(structureSize));
    }

    static uint8_t* s_CachedHGlobalPtr;
    static int s_CachedHGlobalSize;
};

}  // namespace ZK::FW::Utility
