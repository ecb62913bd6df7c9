// InitSdk: customer service (role information, the chat and FAQ screens, the unread count and readiness).
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Framework/Utility/ConverterExtension.h"
#include "BuiltinAOT/Game/App/SDK/InitSdkInternal.h"
#include "BuiltinAOT/Game/App/SDK/SDKListener.h"
#include "Engine/Format.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"

namespace ZK::Game {

namespace {

// The record's member as a 32-bit integer: a number that is one exactly, or a text of decimal digits within range;
// nullopt otherwise (never a truncated, wrapped or undefined conversion).
std::optional<int32_t> IntegerOf(const nlohmann::json& v) {
    if (v.is_number()) {
        int32_t n = 0;
        if (Engine::JsonTo(v, n)) return std::nullopt;
        return n;
    }
    if (v.is_string()) {
        try {
            return ZK::FW::ConverterExtension::ToInt32(v.get<std::string>());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A record of the Java side (or a record inside one), read within the SDK listener's limits; null when refused.
nlohmann::json ReadRecord(std::string_view text) {
    return Engine::ReadOutsideJson(text, SDKListener::kRecordLimits).value;
}

// The member `name` of an object; nullptr when `value` is no object or has no such member.
const nlohmann::json* MemberOf(const nlohmann::json& value, const char* name) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
}

// The characters of a record that the customer-service log lines keep.
constexpr size_t kLoggedRecordChars = 200;

}  // namespace

using InitSdkDetail::Sdk;

bool InitSdk::GmChatInit() {
    if (!IsSdkInited) Engine::Debug::LogError("GMChatTryInit SDK 没有初始化。");
    return IsSdkInited;
}

void InitSdk::UpdateRoleInfo(const std::string& languageCode, const std::string& sdkAccountId,
                             const std::string& cpAccountId, const std::string& playerId, const std::string& serverId,
                             const std::string& nickName, const std::string& headBase64) {
    if (!GmChatInit()) return;
    if (playerId != _lastPlayerID) {
        _lastPlayerID = playerId;
        _gmChatUnReadMsg = 0;
    }
    Sdk().UpdateRoleInfo(languageCode, sdkAccountId, cpAccountId, playerId, serverId, nickName, headBase64);
    Sdk().QueryUnreadMessageNumber();
}

void InitSdk::GmChatClearRoleInfo(const std::string& languageCode) {
    if (!GmChatInit()) return;
    Sdk().UpdateRoleInfo(languageCode, "", "", "", "", "", "");
}

void InitSdk::GmChatShow() {
    if (!GmChatInit()) return;
    Sdk().JumpToMoudle("Online");
    Engine::Debug::Log("=== GmChatShow ");
}

void InitSdk::GmChatShowRobot() {
    if (!GmChatInit()) return;
    Sdk().JumpToMoudle("Robot");
    Engine::Debug::Log("=== GmChatShowRobot ");
}

void InitSdk::GmChatOpenFAQ(const std::string& id) {
    if (!GmChatInit()) return;
    Sdk().JumpToMoudle(id);
}

void InitSdk::GmChatOnPullUnReadMsg(const std::string& data) {
    const nlohmann::json record = ReadRecord(data);
    std::optional<int32_t> badge;
    if (const nlohmann::json* inner = MemberOf(record, "data")) {
        // "data" is the object, or a text holding it.
        const nlohmann::json nested = inner->is_string() ? ReadRecord(inner->get_ref<const std::string&>()) : nullptr;
        if (const nlohmann::json* count = MemberOf(inner->is_string() ? nested : *inner, "badge"))
            badge = IntegerOf(*count);
    }
    if (!badge) {
        Engine::Debug::LogWarning("GmChatOnPullUnReadMsg: no unread count in the answer");
        return;
    }
    _gmChatUnReadMsg = *badge;
    if (Engine::Debug::Passes(Engine::LogType::Log))
        Engine::Debug::Log(Engine::Format("TODO: unread message data: {0}---Count : {1}",
                                          Engine::QuoteOutside(data, kLoggedRecordChars), _gmChatUnReadMsg));
}

void InitSdk::GmChatOnInit(const std::string& data) {
    const nlohmann::json record = ReadRecord(data);
    std::optional<int32_t> code;
    if (const nlohmann::json* member = MemberOf(record, "code")) code = IntegerOf(*member);
    _gmChatSDKInit = code && *code == 20000;
    if (Engine::Debug::Passes(Engine::LogType::Log))
        Engine::Debug::Log(Engine::Format("GmChatOnInit : {0}, data: {1}", _gmChatSDKInit,
                                          Engine::QuoteOutside(data, kLoggedRecordChars)));
}

void InitSdk::AiHelpShowAnonymous(const std::string& scene, const std::string& lan) {
    (void)scene;
    const std::string language = lan.empty() ? GetSDKSpecifiedLanguageCode() : lan;
    GmChatClearRoleInfo(language);
    GmChatShow();
}

void InitSdk::AiHelpShowConversation() {
    GmChatShow();
}

void InitSdk::AiHelpShowFAQs() {
    GmChatOpenFAQ("GameFAQ");
}

void InitSdk::AiHelpShowFAQSection(const std::string& sectionPublishId) {
    GmChatOpenFAQ(sectionPublishId);
}

void InitSdk::AiHelpShowSingleFAQ(const std::string& faqId) {
    GmChatOpenFAQ(faqId);
}

void InitSdk::UpdateAIHelpInfoByDevice(const std::string& scene, const std::string& lan) {
    (void)scene;
    (void)lan;
    GmChatClearRoleInfo(GetSDKSpecifiedLanguageCode());
}

void InitSdk::UpdateAIHelpInfoByPlayer(const std::string&, const std::string&, const std::string&,
                                       const std::string&, const std::string&) {}

}  // namespace ZK::Game
