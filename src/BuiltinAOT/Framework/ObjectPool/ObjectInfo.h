/*
 * Holds its own copy of one object's state, taken at construction and without setters, so later
 * changes to the object do not show.
 */
#pragma once
// What an object pool reports of one object.
#include <cstdint>
#include <string>
#include <utility>

#include "BuiltinAOT/Framework/Base/DateTime.h"

namespace ZK::FW {

class ObjectInfo {
public:
    ObjectInfo(std::string name, bool locked, int32_t priority, DateTime lastUseTime, int32_t spawnCount)
        : m_Name(std::move(name)), m_Locked(locked), m_Priority(priority), m_LastUseTime(lastUseTime),
          m_SpawnCount(spawnCount) {}

    // The reference is valid only as long as this info object lives.
    const std::string& Name() const { return m_Name; }
    bool Locked() const { return m_Locked; }
    int32_t Priority() const { return m_Priority; }
    DateTime LastUseTime() const { return m_LastUseTime; }
    int32_t SpawnCount() const { return m_SpawnCount; }
    // Derived from the count: 2 gives true, 0 gives false.
    bool IsInUse() const { return m_SpawnCount > 0; }

private:
    std::string m_Name;
    bool m_Locked;
    int32_t m_Priority;
    DateTime m_LastUseTime;
    int32_t m_SpawnCount;
};

}  // namespace ZK::FW
