#pragma once
// Attribution events: the standard attributes (device, advertising, account and player ids) merged with the
// caller's JSON members and sent through NorvaneSDK.TrackEventMoreAttribute; events outside the common set go
// through NorvaneSDK.TrackEvent; the "login_process" event of the network funnel.
//
// Failures of building or sending are caught and logged as errors; nothing is sent then. Main thread only (the
// common-event set is built lazily without a lock).
#include <set>
#include <string>

namespace ZK::Game::BI {

class AfEventTracker {
public:
    static bool IsCommonAfEvent(const std::string& eventName);
    static void AFTrackGameEventMoreAttribute(const std::string& eventName, const std::string& eventJsonInfo);
    static void AFTrackGameEvent(const std::string& eventName, const std::string& key, const std::string& value);
    static bool AFTrackCommonEvent(const std::string& eventName, const std::string& value);
    static void AFTrackNetworkEvent(const std::string& step, const std::string& failedURL = "",
                                    const std::string& failedURLParams = "", const std::string& failedCode = "",
                                    const std::string& failedDesc = "", const std::string& accountID = "",
                                    const std::string& userServerID = "", const std::string& roleID = "");

private:
    static void Init();
    static inline std::set<std::string, std::less<>> commonAfEvents;
    static inline bool initFlag = false;
};

}  // namespace ZK::Game::BI
