// Util: the device id and the device's model, system, memory, processors, graphics and addresses.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Engine/AdvertisingIdentifier.h"
#include "Engine/Application.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/LuaEvent.h"
#include "FrameworkAOT/Utility/Util.h"
#include "FrameworkAOT/Utility/UtilInternal.h"

namespace Norvane {

using UtilDetail::State;

std::string Util::GetDeviceId() {
    if (s_SDKGetDeviceIDFunc) return s_SDKGetDeviceIDFunc();
    return "0x0";
}

std::string Util::GetUdid() {
    Engine::Debug::LogError("");
    return GetDeviceId();
}

std::string Util::GetDevice() { return Engine::SystemInfo::DeviceModel(); }

std::string Util::GetDeviceOS() {
    switch (Engine::Application::Platform()) {
        case Engine::RuntimePlatform::IPhonePlayer: return "IOS";
        case Engine::RuntimePlatform::Android: return "Android";
        default: return Engine::ToString(Engine::Application::Platform());
    }
}

std::string Util::GetDeviceMemory() { return std::to_string(Engine::SystemInfo::SystemMemorySize()); }
int32_t Util::GetSystemInfoProcessorFrequency() { return Engine::SystemInfo::ProcessorFrequency(); }
int32_t Util::GetProcessorCount() { return Engine::SystemInfo::ProcessorCount(); }
std::string Util::GetGraphicsDeviceName() { return Engine::SystemInfo::GraphicsDeviceName(); }

std::string Util::GetOSVersion() {
    auto& cached = State().cachedOSVersion;
    if (!cached) {
        std::string os = Engine::SystemInfo::OperatingSystem();
        size_t first = os.find('"');
        size_t second = first == std::string::npos ? std::string::npos : os.find('"', first + 1);
        if (second != std::string::npos) os = os.substr(first + 1, second - first - 1);
        cached = os;
    }
    return *cached;
}

std::optional<std::string> Util::GetLocalIP(int Addfam) {
    if (Addfam == 1) {
        int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
        if (probe < 0) return std::nullopt;
        ::close(probe);
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) throw std::system_error(errno, std::generic_category(), "getifaddrs");
    std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> guard(list, &::freeifaddrs);
    // Interfaces in the order the system lists them, then each interface's addresses in order.
    std::vector<std::string> interfaces;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_name && std::find(interfaces.begin(), interfaces.end(), a->ifa_name) == interfaces.end())
            interfaces.emplace_back(a->ifa_name);
    std::string result;
    for (const std::string& name : interfaces) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || !a->ifa_name || name != a->ifa_name) continue;
            char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
            if (Addfam == 0 && a->ifa_addr->sa_family == AF_INET) {
                auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
                if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) result = text;
            } else if (Addfam == 1 && a->ifa_addr->sa_family == AF_INET6) {
                auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
                if (IN6_IS_ADDR_MULTICAST(&in6->sin6_addr)) continue;
                if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) {
                    result = text;
                    // Appended in two steps: GCC 12 at -O3 takes `"%" + ...` for an overlapping copy (-Wrestrict).
                    if (in6->sin6_scope_id != 0) result.append("%").append(std::to_string(in6->sin6_scope_id));
                }
            }
        }
    }
    return result;
}

void Util::GetDeviceAdId() {
    Engine::AdvertisingIdentifier::Request(
        [](const std::optional<std::string>& advertisingId, bool /*trackingEnabled*/, const std::string& /*errorMsg*/) {
            Engine::LuaValue id = advertisingId ? Engine::LuaValue(*advertisingId) : Engine::LuaValue(nullptr);
            LuaEvent::CallEvent("SetAdVertisingID", {id});
        });
}

}  // namespace Norvane
