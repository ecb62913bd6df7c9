/*
 * Turns a texture format into its short name; a value outside the enum's list falls past the
 * switch and comes back as digits, so 7 gives "7".
 */
#include "Engine/TextureFormat.h"

namespace Engine {

std::string ToString(TextureFormat format) {
    switch (format) {
        case TextureFormat::RGBA32: return "RGBA32";
        case TextureFormat::RGBAHalf: return "RGBAHalf";
        case TextureFormat::ASTC_4x4: return "ASTC_4x4";
        case TextureFormat::ASTC_5x5: return "ASTC_5x5";
        case TextureFormat::ASTC_6x6: return "ASTC_6x6";
        case TextureFormat::ASTC_8x8: return "ASTC_8x8";
        case TextureFormat::ASTC_10x10: return "ASTC_10x10";
        case TextureFormat::ASTC_12x12: return "ASTC_12x12";
    }
    return std::to_string(static_cast<int>(format));
}

}  // namespace Engine
