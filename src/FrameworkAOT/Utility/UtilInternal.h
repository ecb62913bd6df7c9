#pragma once
// Helpers that more than one of Util's source files needs; internal to Util: only the Util*.cpp files beside this
// header include it.
//
// UtilState is the static state made on first use of Util (the offset from play time to wall-clock time is taken
// then), shared by the device and time helpers; State() creates it on first call, once per process, and it lives
// until exit; main thread only, like the helpers that use it. The text decoders (UtilEncodings.cpp), used by the
// file and digest helpers, are pure functions, safe on any thread, that replace what they cannot decode instead of
// throwing. Nothing here throws but for memory.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FrameworkAOT/Utility/Util.h"

namespace Norvane::UtilDetail {

struct UtilState {
    int64_t msDiff;
    std::optional<std::string> cachedOSVersion;
    UtilState();
};

UtilState& State();

// UTF-8 of UTF-16 or UTF-32 bytes without their byte-order mark; a lone surrogate, a code point out of range and a
// cut-off unit at the end each become U+FFFD.
std::string FromUtf16(std::string_view bytes, bool bigEndian);
std::string FromUtf32(std::string_view bytes, bool bigEndian);

// ASCII bytes of a UTF-8 text: every other character becomes '?' (two for one outside the basic plane).
Bytes AsciiBytes(std::string_view s);

inline double RoundHalfEven(double v) { return std::nearbyint(v); }  // the default rounding mode is to nearest even

}  // namespace Norvane::UtilDetail
