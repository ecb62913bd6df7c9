#pragma once
#include <cstdint>

namespace ZK::FW {

// The answer of a task agent asked to start a task.
enum class StartTaskStatus : uint8_t {
    Done = 0,          // finished at once
    CanResume = 1,     // started; the agent keeps it
    HasToWait = 2,     // cannot start now; try again later
    UnknownError = 3,  // failed
};

}  // namespace ZK::FW
