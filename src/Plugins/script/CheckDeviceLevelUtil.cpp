/*
 * Grades the device by a chain of early returns: graphics vendor, then processor count, then
 * graphics and system memory together.
 */
#include "Plugins/script/CheckDeviceLevelUtil.h"

#include <string>

#include "Engine/Application.h"
#include "Engine/Log.h"

namespace norvanesdk {

DeviceLevel CheckDeviceLevelUtil::GetDevicePerformanceLevel() {
    using Engine::SystemInfo;
    if (SystemInfo::GraphicsDeviceVendorID() == 0x8086) return DeviceLevel::Low;
    const int cores = SystemInfo::ProcessorCount();
    Engine::Debug::Log("CPU核心数:" + std::to_string(cores));
    // Returning here also skips the memory log line.
    if (cores <= 4) return DeviceLevel::Low;
    const int graphicsMemory = SystemInfo::GraphicsMemorySize();
    const int systemMemory = SystemInfo::SystemMemorySize();
    Engine::Debug::Log("显存:" + std::to_string(graphicsMemory) + "内存:" + std::to_string(systemMemory));
    if (graphicsMemory >= 6000) {
        if (systemMemory >= 8000) return DeviceLevel::High;
        if (systemMemory >= 4000) return DeviceLevel::Mid;
        // Ample graphics memory doesn't offset low system memory: 8000 with 3000 grades Low.
        return DeviceLevel::Low;
    }
    // Below 6000 the best grade is Mid: 5999 with 16000 gives Mid.
    if (graphicsMemory >= 2000 && systemMemory >= 4000) return DeviceLevel::Mid;
    return DeviceLevel::Low;
}

}  // namespace norvanesdk
