/*
 * Collects device facts from the engine into one JSON object and sends its text as an attribution
 * event. TrackDevice builds the object, MaxSupportASTC fills one member of it, and Add passes the
 * text to AfEventTracker with the data kind as the attribute key.
 */
#include "BuiltinAOT/Game/App/BI/CustomDataTracker.h"

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Game/App/BI/AfEventTracker.h"
#include "Engine/Application.h"
#include "Engine/Format.h"
#include "Engine/Log.h"

namespace ZK::Game::BI {

void CustomDataTracker::TrackDevice() {
    using Engine::SystemInfo;
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["device_model"] = SystemInfo::DeviceModel();
    o["cpu_freq"] = SystemInfo::ProcessorFrequency();
    o["cpu_count"] = SystemInfo::ProcessorCount();
    o["graphics_name"] = SystemInfo::GraphicsDeviceName();
    o["graphics_version"] = SystemInfo::GraphicsDeviceVersion();
    o["graphics_memory_size"] = SystemInfo::GraphicsMemorySize();
    o["system_memory_size"] = SystemInfo::SystemMemorySize();
    o["astc_support"] = MaxSupportASTC();
    o["gpu_instancing"] = SystemInfo::SupportsInstancing();
    Add(CustomTrackDataType::device_details, o.dump());
}

std::string CustomDataTracker::MaxSupportASTC() {
    std::string best = "None";
    // The loop steps through the enum's numbers, so it relies on the ASTC formats being
    // consecutive and ordered by block size. If the first two are supported and the third is not,
    // the second one's name is returned.
    for (int f = static_cast<int>(Engine::TextureFormat::ASTC_4x4); f <= static_cast<int>(Engine::TextureFormat::ASTC_12x12);
         ++f) {
        const auto format = static_cast<Engine::TextureFormat>(f);
        if (!Engine::SystemInfo::SupportsTextureFormat(format)) break;
        best = Engine::ToString(format);
    }
    return best;
}

void CustomDataTracker::Add(CustomTrackDataType type, const std::string& value) {
    const std::string name = ToString(type);
    if (LogVerbose) Engine::Debug::Log(Engine::Format("CustomDataTrack.Add, {0}, {1}", name, value));
    AfEventTracker::AFTrackGameEvent(eventName, name, value);
}

}  // namespace ZK::Game::BI
