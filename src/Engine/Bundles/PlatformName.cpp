/*
 * Maps each platform to a string literal, which the caller must not free; Editor has no case and
 * takes the default.
 */
#include "Engine/Bundles/PlatformName.h"

namespace Engine::Bundles {

const char* PlatformName(EPlatform platform) {
    switch (platform) {
        case EPlatform::Android: return "Android";
        case EPlatform::iOS: return "iOS";
        case EPlatform::Windows: return "Windows";
        case EPlatform::macOS: return "macOS";
        case EPlatform::Linux: return "Linux";
        case EPlatform::WebGL: return "WebGL";
        default: return "Unknown";
    }
}

}  // namespace Engine::Bundles
