#include "BuiltinAOT/Framework/Resource/KEngineAndroidPlugin.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "Engine/JavaBridge.h"
#include "Engine/JavaRuntime.h"

namespace ZK::FW {

namespace {

struct HelperHandle {
    std::mutex mutex;
    std::unique_ptr<Engine::JavaClass> handle;
    std::weak_ptr<Engine::detail::JavaVm> generation;  // the Java runtime the handle was made in
};

HelperHandle& Helper() {
    static HelperHandle helper;
    return helper;
}

// The helper's class handle, made on first use (and again for a new Java runtime). Throws the plugin's error
// when no handle can be made (no Java on this platform, or no such class).
Engine::JavaClass GetHelperClass() {
    HelperHandle& h = Helper();
    std::lock_guard lock(h.mutex);
    std::shared_ptr<Engine::detail::JavaVm> current;
    if (Engine::JavaRuntime* runtime = Engine::JavaRuntime::Current()) current = runtime->Vm();
    if (h.handle && current && h.generation.lock() == current) return *h.handle;
    h.handle.reset();
    try {
        h.handle = std::make_unique<Engine::JavaClass>(KEngineAndroidPlugin::kAssetHelperClass);
        h.generation = current;
    } catch (const std::exception&) {
        throw std::runtime_error(KEngineAndroidPlugin::kNoPluginMessage);
    }
    return *h.handle;
}

}  // namespace

bool KEngineAndroidPlugin::IsAssetExists(const std::string& path) {
    return GetHelperClass().CallStatic<bool>("isAssetExists", path);
}

std::string KEngineAndroidPlugin::GetAssetString(const std::string& path) {
    return GetHelperClass().CallStatic<std::string>("getAssetString", path);
}

std::vector<uint8_t> KEngineAndroidPlugin::GetAssetBytes(const std::string& path) {
    return GetHelperClass().CallStatic<std::vector<uint8_t>>("getAssetBytes", path);
}

}  // namespace ZK::FW
