/*
 * Configures the crash agent once and then feeds it from the global data cache. InitCrashReportSDK
 * sets version, debug mode and app id, then the device identity, and finally subscribes
 * OnDataCacheChanged, which copies selected cache keys into the report data. The user id starts as
 * the device id and gains the player id when that becomes known.
 */
#include "BuiltinAOT/Game/Debug/CrashReportTool.h"

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "Engine/Application.h"
#include "Engine/CrashAgent.h"
#include "Engine/Format.h"

namespace ZK::Game {

namespace {

// Builds the delegate from the same object and method each time, so that the one passed to -=
// matches the one added earlier.
ZK::FW::GlobalDataCache::DataChangedHandler Handler(CrashReportTool* tool) {
    return ZK::FW::GlobalDataCache::DataChangedHandler(tool, &CrashReportTool::OnDataCacheChanged);
}

}  // namespace

CrashReportTool& CrashReportTool::Instance() {
    static CrashReportTool m_Instance;  // created on first use; lives for the process, as the agent does
    return m_Instance;
}

void CrashReportTool::InitCrashReportSDK() {
    auto versions = GameVersionService::Instance();
    // Joins app and local version with a hyphen: 1.2.0 and 1.2.7 are reported as "1.2.0-1.2.7".
    Engine::CrashAgent::ConfigDefault(
        "", Engine::Format("{0}-{1}", versions->InAppVersion().ToString(), versions->LocalVersion().ToString()), "", 0);
    // One stage value decides both the debug mode and the app id, so the two cannot disagree.
    const bool production = AppConfig::IsProduction();
    Engine::CrashAgent::SetDebugMode(!production);
    Engine::CrashAgent::Init(production ? PRODUCTION_KEY : DEVELOP_KEY);
    Engine::CrashAgent::SetUserId(InitSdk::GetDeviceId());
    Engine::CrashAgent::SetDeviceModel(Engine::SystemInfo::DeviceModel());
    auto cache = ZK::FW::GlobalDataCache::Instance();
    // Removing before adding keeps a single subscription when the set-up runs again; otherwise
    // each change would be handled twice.
    cache->OnDataChanged -= Handler(this);
    cache->OnDataChanged += Handler(this);
    Engine::CrashAgent::EnableExceptionHandler();
}

void CrashReportTool::SetUserId(const std::string& uid) {
    Engine::CrashAgent::SetUserId(uid);
}

// Keys other than the four named here are ignored.
void CrashReportTool::OnDataCacheChanged(const std::string& key, const std::string& value) {
    if (key == "ServerId") {
        Engine::CrashAgent::AddSceneData("ServerId", value);
    } else if (key == "PlayerId") {
        Engine::CrashAgent::AddSceneData("PlayerId", value);
        // Replaces the plain device id: device "abc" with player "1001" becomes "abc_1001". The
        // device part is fetched again, so a change of player does not pile up suffixes.
        SetUserId(InitSdk::GetDeviceId() + "_" + value);
    } else if (key == "GameVersion") {
        Engine::CrashAgent::AddSceneData("GameVersion", value);
    } else if (key == "PublicIP") {
        Engine::CrashAgent::AddSceneData("PublicIP", value);
    }
}

std::map<std::string, std::string>& CrashReportTool::AddExtrasByName(std::map<std::string, std::string>& extras,
                                                                     const std::string& keyName) {
    const std::string value = ZK::FW::GlobalDataCache::Instance()->Get(keyName);
    // An empty value adds no entry, while an entry already under that name is overwritten. The
    // caller's own map is returned, so calls can be chained.
    if (!value.empty()) extras[keyName + ":"] = value;
    return extras;
}

}  // namespace ZK::Game
