#pragma once
// Helpers that more than one of Util's source files needs; internal to Util: only the Util*.cpp files beside this
// header include it.
//
// UtilState is the static state made on first use of Util (the offset from play time to wall-clock time is taken
// then), shared by the device and time helpers; State() creates it on first call, once per process, and it lives
// until exit. Main thread only, like the helpers that use it. Nothing here throws.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace Norvane::UtilDetail {

struct UtilState {
    int64_t msDiff;
    std::optional<std::string> cachedOSVersion;
    UtilState();
};

UtilState& State();

inline double RoundHalfEven(double v) { return std::nearbyint(v); }  // the default rounding mode is to nearest even

}  // namespace Norvane::UtilDetail
