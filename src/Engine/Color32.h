#pragma once
// A colour of four 8-bit channels, in the order r, g, b, a.
#include <cstdint>

namespace Engine {

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Color32&) const = default;
};

}  // namespace Engine
