#pragma once
#include <cstdint>

namespace ZK::FW {

// Where a task of a task pool stands.
enum class TaskStatus : uint8_t {
    Todo = 0,   // waiting
    Doing = 1,  // with an agent
    Done = 2,   // with an agent, finished, not yet collected
};

}  // namespace ZK::FW
