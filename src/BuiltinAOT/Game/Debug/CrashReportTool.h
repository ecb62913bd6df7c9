#pragma once
// Sets up the crash agent at launch and keeps the identity data of every report current: the app and resource
// versions, the stage's app id, the device's user id and model, and the server, player, game-version and
// public-IP values of the global data cache (mirrored on every change once set up).
//
// Failures of the set-up reach the caller (InitSdk::InitCrashReport logs them). Set-up on the main thread; the
// change handler runs on the thread that writes the data cache (the main thread in this system).
#include <map>
#include <string>

#include "Engine/Log.h"

namespace ZK::Game {

class CrashReportTool {
public:
    // The crash-reporting service's app ids: production builds, and every other stage (settings of the build).
    static inline std::string PRODUCTION_KEY = "5e0c9a7d21";
    static inline std::string DEVELOP_KEY = "b38f14c6e9";

    static CrashReportTool& Instance();

    void InitCrashReportSDK();
    void SetUserId(const std::string& uid);
    void OnDataCacheChanged(const std::string& key, const std::string& value);
    // Adds the data cache's value of `keyName` under "<keyName>:" when it is non-empty.
    std::map<std::string, std::string>& AddExtrasByName(std::map<std::string, std::string>& extras,
                                                       const std::string& keyName);
    std::map<std::string, std::string> LogCallbackExtrasHandler() { return {}; }
    void CrashReportLogCallback(const std::string&, const std::string&, Engine::LogType) {}

private:
    CrashReportTool() = default;
};

}  // namespace ZK::Game
