// Util: wall-clock and play-time stamps, and the static state made on first use of Util.
#include <chrono>

#include "Engine/Time.h"
#include "FrameworkAOT/Utility/Util.h"
#include "FrameworkAOT/Utility/UtilInternal.h"

namespace Norvane {

namespace UtilDetail {

UtilState::UtilState() {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    float played = static_cast<float>(Engine::Time::UnscaledTime()) * 1000.0f;
    msDiff = now - static_cast<int64_t>(played);
}

UtilState& State() {
    static UtilState state;
    return state;
}

}  // namespace UtilDetail

using UtilDetail::RoundHalfEven;
using UtilDetail::State;

int64_t Util::GetTime() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t Util::GetTimestamp() {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return static_cast<int64_t>(RoundHalfEven(static_cast<double>(us) / 1e6));
}

int64_t Util::GetNowMS() {
    float played = static_cast<float>(Engine::Time::UnscaledTime()) * 1000.0f;
    return State().msDiff + static_cast<int64_t>(played);
}

int64_t Util::GetNowS() {
    return State().msDiff / 1000 + static_cast<int64_t>(static_cast<float>(Engine::Time::UnscaledTime()));
}

}  // namespace Norvane
