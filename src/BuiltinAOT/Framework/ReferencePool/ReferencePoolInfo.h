/*
 * Carries one class's counts out of the pool as plain copies, fixed at construction, so later pool
 * activity does not alter them. Only the registered type is looked up at the time of reading.
 */
#pragma once
// A snapshot of one class's collection in the reference pool.
#include <cstdint>
#include <typeindex>

#include "Engine/Type.h"

namespace ZK::FW {

class ReferencePoolInfo {
public:
    // The six counts share one type, so a swapped pair still compiles; keep the order unused,
    // using, acquire, release, add, remove.
    ReferencePoolInfo(std::type_index type, int32_t unusedReferenceCount, int32_t usingReferenceCount,
                      int32_t acquireReferenceCount, int32_t releaseReferenceCount, int32_t addReferenceCount,
                      int32_t removeReferenceCount)
        : m_Type(type),
          m_UnusedReferenceCount(unusedReferenceCount),
          m_UsingReferenceCount(usingReferenceCount),
          m_AcquireReferenceCount(acquireReferenceCount),
          m_ReleaseReferenceCount(releaseReferenceCount),
          m_AddReferenceCount(addReferenceCount),
          m_RemoveReferenceCount(removeReferenceCount) {}

    // The C++ class of the collection, and its registered type (nullptr for a class that never registered).
    std::type_index TypeIndex() const { return m_Type; }
    // Asks the registry at each call, so the answer reflects what is registered now, not when the
    // snapshot was taken.
    const Engine::Type* Type() const { return Engine::TypeRegistry::Find(m_Type); }
    int32_t UnusedReferenceCount() const { return m_UnusedReferenceCount; }
    int32_t UsingReferenceCount() const { return m_UsingReferenceCount; }
    int32_t AcquireReferenceCount() const { return m_AcquireReferenceCount; }
    int32_t ReleaseReferenceCount() const { return m_ReleaseReferenceCount; }
    int32_t AddReferenceCount() const { return m_AddReferenceCount; }
    int32_t RemoveReferenceCount() const { return m_RemoveReferenceCount; }

private:
    // std::type_index has no default constructor, so neither has this class: a vector of snapshots
    // can grow by emplace_back but not by resize.
    std::type_index m_Type;
    int32_t m_UnusedReferenceCount;
    int32_t m_UsingReferenceCount;
    int32_t m_AcquireReferenceCount;
    int32_t m_ReleaseReferenceCount;
    int32_t m_AddReferenceCount;
    int32_t m_RemoveReferenceCount;
};

}  // namespace ZK::FW
