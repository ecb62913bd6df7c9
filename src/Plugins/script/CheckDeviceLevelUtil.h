#pragma once
// Grades the device as low, middle or high end from the engine's system information.
namespace norvanesdk {

enum class DeviceLevel { Low = 0, Mid = 1, High = 2 };

class CheckDeviceLevelUtil {
public:
    static DeviceLevel GetDevicePerformanceLevel();
};

}  // namespace norvanesdk
