#pragma once
// Custom data reports: the device details (model, processor, graphics, memory, the largest ASTC block size the
// device samples, instancing) sent as the attribution event "custom_data". Main thread.
#include <string>

#include "BuiltinAOT/Game/App/BI/CommonAFEvents.h"

namespace ZK::Game::BI {

class CustomDataTracker {
public:
    static inline std::string eventName = "custom_data";
    static inline bool LogVerbose = true;

    static void TrackDevice();
    // The engine's name of the largest supported ASTC format (4x4 up to 12x12, stopping at the first gap);
    // "None" when 4x4 is not supported.
    static std::string MaxSupportASTC();
    static void Add(CustomTrackDataType type, const std::string& value);
};

}  // namespace ZK::Game::BI
