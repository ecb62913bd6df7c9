/*
 * Sends events along two separate routes. Attribution and network-funnel calls pass straight to
 * AfEventTracker, while NorvaneTrackEvent adds the common properties to a JSON object and hands
 * its text to the NorvaneSDK instance. The click and guide methods build small objects for the
 * second route and catch what it throws. No state is kept here: versions, ids and country are
 * asked for at each send, so an event carries what is known at that moment.
 */
#include "BuiltinAOT/Game/App/BI/BIEventTracker.h"

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/BI/AfEventTracker.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "Engine/Format.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/Util.h"
#include "Plugins/script/SDK/NorvaneSDK.h"

namespace ZK::Game::BI {

namespace {

// An empty value leaves the object untouched, so a member of that name set by the caller survives;
// a value that is not empty overwrites it.
void AddIfNotEmpty(nlohmann::ordered_json& o, const char* name, const std::string& value) {
    if (!value.empty()) o[name] = value;
}

}  // namespace

void BIEventTracker::TrackEvent(const std::string& eventName, const std::string& key, const std::string& value) {
    AfEventTracker::AFTrackGameEvent(eventName, key, value);
}

void BIEventTracker::TrackEventMoreAttribute(const std::string& eventName, const std::string& eventJsonInfo) {
    AfEventTracker::AFTrackGameEventMoreAttribute(eventName, eventJsonInfo);
}

// Makes the same call as TrackNetWorkEnd, so the step name alone tells a beginning from an end.
void BIEventTracker::TrackNetWorkBegin(const std::string& step) {
    AfEventTracker::AFTrackNetworkEvent(step, "", "", "", "", "", "", "");
}

void BIEventTracker::TrackNetWorkEnd(const std::string& step) {
    AfEventTracker::AFTrackNetworkEvent(step, "", "", "", "", "", "", "");
}

void BIEventTracker::TrackNetWorkError(const std::string& step, const std::string& failedURL,
                                       const std::string& failedURLParams, const std::string& failedCode,
                                       const std::string& failedDesc, const std::string& accountID,
                                       const std::string& userServerID, const std::string& roleID) {
    AfEventTracker::AFTrackNetworkEvent(step, failedURL, failedURLParams, failedCode, failedDesc, accountID,
                                        userServerID, roleID);
}

void BIEventTracker::NorvaneTrackEvent(const std::string& eventName, std::optional<nlohmann::ordered_json> propertyJson) {
    // An array or a number is replaced by an empty object just like a missing value, because
    // setting a named member on either would throw.
    nlohmann::ordered_json o = propertyJson && propertyJson->is_object() ? std::move(*propertyJson)
                                                                         : nlohmann::ordered_json::object();
    auto versions = GameVersionService::Instance();
    AddIfNotEmpty(o, "app_version", versions->InAppVersion().ToString());
    AddIfNotEmpty(o, "game_version", versions->LocalVersion().ToString());
    AddIfNotEmpty(o, "adid", InitSdk::GetAdId());
    AddIfNotEmpty(o, "country", InitSdk::GetCountry());
    AddIfNotEmpty(o, "ip", InitSdk::GetPublicIP());
    // Unlike the members around them, the OS and the language are always written and replace the
    // caller's members of the same name.
    o["device_os"] = "Android";
    o["device_language"] = Norvane::Util::GetLanguageShortName(Norvane::Util::GetLocalLanguage());
    AddIfNotEmpty(o, "server_id", ZK::FW::GlobalDataCache::Instance()->Get(InitSdk::ServerIDKey));
    // dump() throws on a string that is not UTF-8; that happens before the send, so the event is
    // then not sent at all.
    const std::string text = o.dump();
    // IsProduction() is false until the stage has been loaded, so events sent before that can be
    // logged too. The line is formatted only when plain log lines pass.
    if (!AppConfig::IsProduction() && Engine::Debug::Passes(Engine::LogType::Log))
        Engine::Debug::Log(Engine::Format("NorvaneTrackEvent: ({0}, {1})", eventName, text));
    norvanesdk::NorvaneSDK::GetInstance()->NorvTrackEvent(eventName, text);
}

void BIEventTracker::TrackClickEvent(const std::string& type, const std::string& id) {
    // The type is required and its absence drops the event without a log line; an empty id only
    // leaves out "behavior_id".
    if (type.empty()) return;
    try {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["behavior_type"] = type;
        AddIfNotEmpty(o, "behavior_id", id);
        NorvaneTrackEvent("click_behavior", std::move(o));
    } catch (const std::exception& e) {
        Engine::Debug::LogError(Engine::Format("TrackClickEvent error: {0}, event:{1}, id:{2}", e.what(), type, id));
    }
}

void BIEventTracker::TrackGuideEvent(const std::string& name, const std::string& type, const std::string& id) {
    // Only the type is required. With an empty name and id, the event carries "guide_type" and the
    // common properties.
    if (type.empty()) return;
    try {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        AddIfNotEmpty(o, "guide_name", name);
        o["guide_type"] = type;
        AddIfNotEmpty(o, "guide_id", id);
        NorvaneTrackEvent("guide_behavior", std::move(o));
    } catch (const std::exception& e) {
        Engine::Debug::LogError(
            Engine::Format("TrackGuideEvent error: {0}, name:{1}, type:{2}, id:{3}", e.what(), name, type, id));
    }
}

}  // namespace ZK::Game::BI
