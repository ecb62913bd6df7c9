#pragma once
// The texture formats the system asks the graphics device about, with the engine's numbers and names.
#include <string>

namespace Engine {

enum class TextureFormat {
    RGBA32 = 4,
    RGBAHalf = 17,
    ASTC_4x4 = 48,
    ASTC_5x5 = 49,
    ASTC_6x6 = 50,
    ASTC_8x8 = 51,
    ASTC_10x10 = 52,
    ASTC_12x12 = 53,
};

// The format's short name ("ASTC_8x8"); a number outside the list gives its decimal text.
std::string ToString(TextureFormat format);

}  // namespace Engine
