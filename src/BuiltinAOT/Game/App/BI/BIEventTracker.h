#pragma once
// The analytics API of the app: attribution events (through AfEventTracker), the network funnel, and the
// publisher's own analytics events ("reportEventData" through NorvaneSDK.NorvTrackEvent) with the app's common
// properties: versions, advertising id, country, public IP, device OS and language, server id.
//
// NorvaneTrackEvent passes its failures on; TrackClickEvent and TrackGuideEvent catch and log them. Main thread.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ZK::Game::BI {

class BIEventTracker {
public:
    static void TrackEvent(const std::string& eventName, const std::string& key, const std::string& value);
    static void TrackEventMoreAttribute(const std::string& eventName, const std::string& eventJsonInfo);
    static void TrackNetWorkBegin(const std::string& step);
    static void TrackNetWorkEnd(const std::string& step);
    static void TrackNetWorkError(const std::string& step, const std::string& failedURL,
                                  const std::string& failedURLParams, const std::string& failedCode,
                                  const std::string& failedDesc, const std::string& accountID,
                                  const std::string& userServerID, const std::string& roleID);
    // An own analytics event; a missing object becomes an empty one. The common properties follow the
    // caller's members.
    static void NorvaneTrackEvent(const std::string& eventName, std::optional<nlohmann::ordered_json> propertyJson);
    static void TrackClickEvent(const std::string& type, const std::string& id);
    static void TrackGuideEvent(const std::string& name, const std::string& type, const std::string& id);
};

}  // namespace ZK::Game::BI
