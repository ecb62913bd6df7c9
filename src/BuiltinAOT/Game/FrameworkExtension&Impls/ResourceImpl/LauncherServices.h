#pragma once
// The launcher's services that resources, files and scenes call: the version service, the app configuration's
// gate configuration, analytics, the SDK's native log and the built-in tips. The launcher installs them at
// start; until then each has a neutral default (no version service, an empty gate configuration, no event, no
// native log line, the tip's default text). Main thread.
#include <functional>
#include <string>

#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/GateConfig.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IGameVersionService.h"

namespace ZK::Game {

class LauncherServices {
public:
    // GameVersionService (the singleton); not owned.
    static inline IGameVersionService* GameVersionService = nullptr;
    // AppConfig.gateConfig.
    static inline std::function<GateConfig()> AppConfigGateConfig;
    // BIEventTracker.TrackGuideEvent(name, type, id).
    static inline std::function<void(const std::string& name, const std::string& type, const std::string& id)>
        TrackGuideEvent;
    // InitSdk.NativeLog(tag, message).
    static inline std::function<void(const std::string& tag, const std::string& message)> NativeLog;
    // BuiltinI18N.GetTip(id, defaultText).
    static inline std::function<std::string(const std::string& id, const std::string& defaultText)> GetTip;

    static GateConfig GetGateConfig() { return AppConfigGateConfig ? AppConfigGateConfig() : GateConfig{}; }
    static std::string Tip(const std::string& id, const std::string& defaultText) {
        return GetTip ? GetTip(id, defaultText) : defaultText;
    }
    // Puts every service back to its default.
    static void Reset() {
        GameVersionService = nullptr;
        AppConfigGateConfig = nullptr;
        TrackGuideEvent = nullptr;
        NativeLog = nullptr;
        GetTip = nullptr;
    }
};

}  // namespace ZK::Game
