#pragma once
// The asset-bundle package system's platform name for the running player: "Android", "iOS", "Windows",
// "macOS", "Linux", "WebGL" for those players, "Unknown" for anything else (the editors included).
#include "Engine/Bundles/PlatformName.h"

namespace ZK::FW {

Engine::Bundles::EPlatform PackagePlatform();
const char* PackagePlatformName();

}  // namespace ZK::FW
