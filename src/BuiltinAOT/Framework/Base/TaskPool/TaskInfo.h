/*
 * A snapshot of one task, filled by TaskPool::GetAllTaskInfos: it holds copies and no pointer to
 * the task, so it stays readable after the pool releases that task but does not follow later
 * changes.
 */
#pragma once
// What a task pool reports of one task.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "BuiltinAOT/Framework/Base/TaskPool/TaskStatus.h"

namespace ZK::FW {

class TaskInfo {
public:
    // Takes the description by value and moves it, so a temporary string is not copied.
    TaskInfo(int32_t serialId, int32_t priority, TaskStatus status, std::optional<std::string> description)
        : m_SerialId(serialId), m_Priority(priority), m_Status(status), m_Description(std::move(description)) {}

    int32_t SerialId() const { return m_SerialId; }
    int32_t Priority() const { return m_Priority; }
    TaskStatus Status() const { return m_Status; }
    const std::optional<std::string>& Description() const { return m_Description; }

private:
    int32_t m_SerialId;
    int32_t m_Priority;
    TaskStatus m_Status;
    std::optional<std::string> m_Description;
};

}  // namespace ZK::FW
