/*
 * Builds JSON objects from SDK identifiers and caller data and hands their text to NorvaneSDK.
 * AFTrackGameEvent and AFTrackCommonEvent consult a set of common names, filled on the first
 * question, to decide whether an event takes the attribute route. AFTrackNetworkEvent builds its
 * own object and skips that set. The JSON type keeps insertion order, so the order of the
 * assignments is the order of members in the text sent.
 */
#include "BuiltinAOT/Game/App/BI/AfEventTracker.h"

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Game/App/BI/CommonAFEvents.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/KResourceModule.h"
#include "Engine/Format.h"
#include "Engine/Log.h"
#include "Plugins/script/SDK/NorvaneSDK.h"

namespace ZK::Game::BI {

using Json = nlohmann::ordered_json;

void AfEventTracker::Init() {
    for (std::string_view name : kCommonAFEventNames) commonAfEvents.emplace(name);
    // Set only after the names are in; if filling the set throws, the next question fills it
    // again, and the set ignores names it already holds.
    initFlag = true;
}

bool AfEventTracker::IsCommonAfEvent(const std::string& eventName) {
    if (!initFlag) Init();
    return commonAfEvents.count(eventName) > 0;
}

void AfEventTracker::AFTrackGameEventMoreAttribute(const std::string& eventName, const std::string& eventJsonInfo) {
    try {
        const std::string deviceId = InitSdk::GetDeviceId();
        const std::string adId = InitSdk::GetAdId();
        const std::string accountId = InitSdk::GetSdkAccountId();
        const std::string playerId = InitSdk::GetPlayerID();
        Json info = Json::object();
        if (!deviceId.empty()) info["device_id"] = deviceId;
        if (!adId.empty()) info["advertising_id"] = adId;
        if (!accountId.empty()) info["account_id"] = accountId;
        if (!playerId.empty()) info["player_id"] = playerId;
        // Only text whose very first character is a brace is parsed, so a plain value such as "5",
        // or an object after a leading space, adds nothing and the event goes out with the
        // identifiers alone.
        if (!eventJsonInfo.empty() && eventJsonInfo.front() == '{') {
            Json caller = Json::parse(eventJsonInfo, nullptr, false);
            // Merged after the identifiers, so the caller wins on equal names: {"player_id":"9"}
            // replaces the player id set above.
            if (!caller.is_discarded() && caller.is_object())
                for (auto it = caller.begin(); it != caller.end(); ++it) info[it.key()] = it.value();
        }
        norvanesdk::NorvaneSDK::GetInstance()->TrackEventMoreAttribute(eventName, info.dump());
    } catch (const std::exception& e) {
        Engine::Debug::LogError(Engine::Format("AFTrackGameEventMoreAttribute error: {0}, event:{1}, eventInfo:{2}",
                                               e.what(), eventName, eventJsonInfo));
    }
}

void AfEventTracker::AFTrackGameEvent(const std::string& eventName, const std::string& key, const std::string& value) {
    // The test is on the key, not on the event name. For a common key, the key itself is sent as
    // the event, the value is treated as its JSON attributes, and eventName is not used.
    if (IsCommonAfEvent(key))
        AFTrackGameEventMoreAttribute(key, value);
    else
        norvanesdk::NorvaneSDK::GetInstance()->TrackEvent(eventName, key, value);
}

// False means nothing was sent, so the caller may pick another route. True means only that the
// event was passed on, since errors further down are caught and logged there.
bool AfEventTracker::AFTrackCommonEvent(const std::string& eventName, const std::string& value) {
    if (!IsCommonAfEvent(eventName)) return false;
    AFTrackGameEventMoreAttribute(eventName, value);
    return true;
}

void AfEventTracker::AFTrackNetworkEvent(const std::string& step, const std::string& failedURL,
                                         const std::string& failedURLParams, const std::string& failedCode,
                                         const std::string& failedDesc, const std::string& accountID,
                                         const std::string& userServerID, const std::string& roleID) {
    if (step.empty()) return;
    try {
        Json info = Json::object();
        info["step"] = step;
        if (!failedURL.empty()) info["failed_url"] = failedURL;
        if (!failedURLParams.empty()) info["failed_url_parameter"] = failedURLParams;
        if (!failedCode.empty()) info["failed_code"] = failedCode;
        if (!failedDesc.empty()) info["failed_description"] = failedDesc;
        // The device id and platform are written even when empty, unlike the optional members
        // around them.
        info["device_id"] = InitSdk::GetDeviceId();
        info["device_os"] = KResourceModule::GetBuildPlatformName();
        // An id given by the caller takes precedence; the SDK's current one fills in only for an
        // empty argument.
        const std::string account = accountID.empty() ? InitSdk::GetSdkAccountId() : accountID;
        const std::string server = userServerID.empty() ? InitSdk::GetServerID() : userServerID;
        const std::string role = roleID.empty() ? InitSdk::GetPlayerID() : roleID;
        if (!account.empty()) info["account_id"] = account;
        if (!server.empty()) info["user_sever_id"] = server;
        if (!role.empty()) info["role_id"] = role;
        norvanesdk::NorvaneSDK::GetInstance()->TrackEventMoreAttribute("login_process", info.dump());
    } catch (const std::exception& e) {
        Engine::Debug::LogError(Engine::Format("AFTrackNetworkEvent {0} error : {1}", step, e.what()));
    }
}

}  // namespace ZK::Game::BI
