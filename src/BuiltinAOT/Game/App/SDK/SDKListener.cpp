/*
 * Receives the publisher SDK's callbacks as JSON texts and turns them into Lua events, InitSdk
 * calls and loss-track steps. Awake fills a table from event names to handlers and then registers
 * the object with the SDK. From then on NorvNativeBack checks each record, reports a code other
 * than CODE_VALID, and passes the original text to the handler found in the table, or to
 * onCustomEvent when there is none. Handlers either forward that text as it came or parse it again
 * to add a "statusCode" or pick out a member. Refused records are logged and go no further.
 */
#include "BuiltinAOT/Game/App/SDK/SDKListener.h"

#include <chrono>
#include <optional>
#include <nlohmann/json.hpp>

#include "BuiltinAOT/Game/App/BI/LossTrack.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "Engine/Format.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/StoredPreferences.h"
#include "FrameworkAOT/Utility/Log.h"
#include "FrameworkAOT/Utility/LuaEvent.h"
#include "Plugins/script/SDK/NorvEvent.h"
#include "Plugins/script/SDK/NorvaneSDK.h"

namespace ZK::Game {

namespace {

using Json = nlohmann::ordered_json;
using BI::LossTrack;

void CallLua(const std::string& event, const std::string& argument) {
    Norvane::LuaEvent::CallEvent(event, {Engine::LuaValue(argument)});
}

// A record of the Java side: a JSON object read within SDKListener::kRecordLimits, its members in the order given
// (the handlers write it out again).
std::optional<Json> ReadRecord(const std::string& text, std::string& error) {
    // The limits bound what is accepted from outside before the content is used; on refusal the
    // reader's reason goes back through `error`.
    Engine::OutsideOrderedJson read = Engine::ReadOutsideOrderedJson(text, SDKListener::kRecordLimits);
    if (!read) {
        error = read.error;
        return std::nullopt;
    }
    // A valid JSON array or number is refused too, because callers write members by name, which
    // throws on those types.
    if (!read.value.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    return std::move(read.value);
}

// The record a handler reads again. Through NorvNativeBack only checked records arrive; a handler called with
// anything else logs it as an error and does nothing.
std::optional<Json> HandlerRecord(const std::string& data, const char* handler) {
    std::string error;
    auto record = ReadRecord(data, error);
    if (!record) Engine::Debug::LogError(std::string("SDKListener.") + handler + ": the record is refused: " + error);
    return record;
}

// A member as text: a text as it is, a number as its decimal text, anything else as JSON; "" when absent.
std::string TextOf(const Json& record, const char* name) {
    if (!record.is_object()) return "";
    auto it = record.find(name);
    if (it == record.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The record with "statusCode" set to `status` (in place when already there), as compact JSON, handed to the Lua
// event; nothing when the record is refused.
void CallWithStatus(const char* event, const std::string& data, const char* status, const char* handler) {
    // Any "statusCode" already in the record is overwritten. With status "1",
    // {"code":5,"statusCode":"9"} reaches Lua as {"code":5,"statusCode":"1"}.
    auto record = HandlerRecord(data, handler);
    if (!record) return;
    (*record)["statusCode"] = status;
    CallLua(event, record->dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Builds a record with nothing but the status, such as {"statusCode":"-1"}, for cancel handlers
// that do not pass on the SDK's own data.
std::string OnlyStatus(const char* status) {
    Json o = Json::object();
    o["statusCode"] = status;
    return o.dump();
}

}  // namespace

// Must run before any callback can be delivered, since it both fills the table and registers the
// listener.
void SDKListener::Awake() {
    using norvanesdk::NorvEvent;
    // Wraps a member function so that the table can hold it. The wrapper captures `this` and is
    // stored in this same object, so it is valid only as long as the object stays where it is.
    auto bind = [this](void (SDKListener::*handler)(const std::string&)) {
        return [this, handler](const std::string& data) { (this->*handler)(data); };
    };
    _functionMapper = {
        {NorvEvent::INITSUCCESS, bind(&SDKListener::onInitSuccess)},
        {NorvEvent::INITFAILED, bind(&SDKListener::onInitFailed)},
        {NorvEvent::LOGINSUCCESS, bind(&SDKListener::onNorvLoginSuccess)},
        {NorvEvent::LOGINFAILED, bind(&SDKListener::onNorvLoginFailed)},
        {NorvEvent::CANCELLOGIN, bind(&SDKListener::onNorvCancelLogin)},
        {NorvEvent::BINDSUCCESS, bind(&SDKListener::onNorvBindSuccess)},
        {NorvEvent::BINDFAILED, bind(&SDKListener::onNorvBindFailed)},
        {NorvEvent::BINDCANCEL, bind(&SDKListener::onNorvBindCancel)},
        {NorvEvent::UNBINDSUCCESS, bind(&SDKListener::unbindNorvSuccess)},
        {NorvEvent::UNBINDFAILED, bind(&SDKListener::unbindNorvFailed)},
        {NorvEvent::UNBINDCANCEL, bind(&SDKListener::onNorvUnBindCancel)},
        {NorvEvent::PAYSUCCESS, bind(&SDKListener::onNorvPaySuccess)},
        {NorvEvent::PAYFAILED, bind(&SDKListener::onNorvPayFailed)},
        {NorvEvent::PAYCANCEL, bind(&SDKListener::onNorvPayCancel)},
        {NorvEvent::SKUSUCCESS, bind(&SDKListener::onNorvSkuSuccess)},
        {NorvEvent::SKUFAILED, bind(&SDKListener::onNorvSkuFailed)},
        {NorvEvent::FIREBASETOKEN, bind(&SDKListener::fireBaseToken)},
        {NorvEvent::REWARDADLOADSTATECHANGED, bind(&SDKListener::onRewardLoadStateChanged)},
        {NorvEvent::REWARDADPLAYSTATECHANGED, bind(&SDKListener::onRewardPlayStateChanged)},
        {NorvEvent::VERIFYRESULT, bind(&SDKListener::verifyResult)},
        {NorvEvent::SIMPEHEAD, bind(&SDKListener::customHead)},
        {NorvEvent::BINDINFO, bind(&SDKListener::loadBindInfo)},
        {NorvEvent::QUESTIONINFO, bind(&SDKListener::loadQuestionDataForResult)},
        {NorvEvent::FINISHQUESTION, bind(&SDKListener::finishExamine)},
        {NorvEvent::DIAGNOSISNETWORKEND, bind(&SDKListener::diagnosisNetworkEnd)},
        {NorvEvent::GET_EMAIL_CODE, bind(&SDKListener::getEmailCode)},
        {NorvEvent::CHECK_BIND_STATUS, bind(&SDKListener::checkBindStatus)},
        {NorvEvent::VERIFY_EMAIL_CODE, bind(&SDKListener::verifyEmailCode)},
        {NorvEvent::UPDATE_PWD_RESULT, bind(&SDKListener::updatePwdResult)},
        {NorvEvent::DELETE_ACCOUNT_RESULT, bind(&SDKListener::deleteResult)},
        {NorvEvent::CHECK_BIND_ACCOUNT_STATUS, bind(&SDKListener::checkBindAccountStatus)},
        {NorvEvent::UNREAD_MESSGE_NUM, bind(&SDKListener::norvUnReadMessage)},
        {NorvEvent::DMA_AUTH_RESULT, bind(&SDKListener::dma_auth_result)},
        {NorvEvent::INIT_CHATSDK_RESULT, bind(&SDKListener::norvCustomerSdkInit)},
        {NorvEvent::GAMECENTER_SWITCH_ACCOUNT_SUCCESS, bind(&SDKListener::norv_switchAccountSuccess)},
        {NorvEvent::VIDEO_ADS_INIT_RESULT, bind(&SDKListener::VideoAdsInitResult)},
        {NorvEvent::STOREFRONT_INFO, bind(&SDKListener::OnStorefrontInfo)},
    };
    Engine::Debug::Log("=======SDKListener  Awake=================");
    // Registered last, when the table is complete; a callback that came earlier would find no
    // handler and end up in onCustomEvent.
    norvanesdk::NorvaneSDK::GetInstance()->SetListener(this);
}

void SDKListener::Start() {
    Engine::Debug::Log("=======SDKListener  Start=================");
}

// Entry point for SDK callbacks. A text that is no JSON object, or has no "event_name", is logged
// and dropped before any handler or Lua event sees it.
void SDKListener::NorvNativeBack(const std::string& result) {
    std::string error;
    auto record = ReadRecord(result, error);
    // Only presence is tested: a null "event_name" passes and reads as an empty name further down.
    if (record && !record->contains("event_name")) error = "no \"event_name\"";
    if (!record || !error.empty()) {
        Engine::Debug::LogError("=======SDKListener=========NorvNativeBack================= not a callback record (" +
                                error + "); ignored");
        return;
    }
    const std::string code = TextOf(*record, "code");
    const std::string eventName = TextOf(*record, "event_name");
    // The record itself may carry account ids, push tokens or payment data: only its name and code are logged,
    // quoted cut.
    const std::string loggedName = Engine::QuoteOutside(eventName);
    Engine::Debug::Log("=======SDKListener=========NorvNativeBack=================" + loggedName);
    Engine::Debug::Log("code: " + Engine::QuoteOutside(code));
    Engine::Debug::Log("eventName: " + loggedName);
    // An error code does not end the dispatch. Lua first gets onErrorResult with the record, and
    // then the event's own handler or onCustomEvent runs with the same text, so one failed
    // callback can raise two Lua events.
    if (code != CODE_VALID) onErrorResult(eventName, code, TextOf(*record, "message"), result);
    // Looked up with find because operator[] would add an empty function for an unknown name, and
    // calling that would throw.
    auto it = _functionMapper.find(eventName);
    if (it == _functionMapper.end()) {
        onCustomEvent(eventName, result);
        return;
    }
    Engine::Debug::Log("=======SDKListener=========DefaultEvent=================");
    Engine::Debug::Log("eventName: " + loggedName);
    Engine::Debug::Log("===================================================");
    // The handler gets the original text, not the parsed record, so handlers that only forward it
    // pass it on unaltered.
    it->second(result);
}

void SDKListener::onErrorResult(const std::string& eventName, const std::string& code, const std::string& message,
                                const std::string& result) {
    Engine::Debug::Log("=======SDKListener=========onErrorResult=================");
    Engine::Debug::Log("eventName: " + Engine::QuoteOutside(eventName));
    Engine::Debug::Log("code: " + Engine::QuoteOutside(code));
    // The message is cut for the log only; Lua receives the full record below.
    Engine::Debug::Log("message: " + Engine::QuoteOutside(message, kLoggedMessageChars));
    Engine::Debug::Log("===================================================");
    CallLua("onErrorResult", result);
}

// Catches events that Awake did not map, so Lua can handle a new event name without a handler
// being added here.
void SDKListener::onCustomEvent(const std::string& eventName, const std::string& result) {
    Engine::Debug::Log("=======SDKListener=========onCustomEvent=================");
    Engine::Debug::Log("eventName: " + Engine::QuoteOutside(eventName));
    Engine::Debug::Log("===================================================");
    CallLua("onCustomEvent", result);
}

// Reports create_account once per account id, using a marker in the stored preferences. Clearing
// those preferences makes the step count again for the same account.
void SDKListener::OnCreateSDKAccount(const std::string& accountID) {
    // Without an id, all such logins would share one key and only the first would be reported.
    if (accountID.empty()) return;
    const std::string step = LossTrack::ToString(LossTrack::LossReason::create_account);
    // The key is the step's text, an underscore and the account id, so each account has its own
    // marker.
    const std::string key = Engine::Format("{0}_{1}", step, accountID);
    const bool exists = Engine::StoredPreferences::HasKey(key);
    // Account ids never reach a log: the line names the key's form only.
    if (Engine::Debug::Passes(Engine::LogType::Log))
        Engine::Debug::Log(Engine::Format("onNorvLoginSuccess check key: {0}_<account id>, exists: {1}", step, exists));
    if (exists) return;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The value is the time in seconds since the epoch, but only the key's presence is tested
    // above.
    Engine::StoredPreferences::SetString(key, std::to_string(seconds));
    Engine::StoredPreferences::Save();  // the marker must survive a kill, or the next start reports create_account again
    // Added after the marker is saved: if the process ends in between, the step is missed rather
    // than reported twice.
    LossTrack::Add(LossTrack::LossReason::create_account, "1");
}

void SDKListener::onInitSuccess(const std::string&) {
    InitSdk::OnGameSDKInited(true);
}

void SDKListener::onInitFailed(const std::string&) {
    InitSdk::OnGameSDKInited(false);
}

// Lua gets the login first, then the account marker is handled, and login_sdk_end comes last. A
// refused record returns early, so none of the three happens.
void SDKListener::onNorvLoginSuccess(const std::string& data) {
    auto record = HandlerRecord(data, "onNorvLoginSuccess");
    if (!record) return;
    (*record)["statusCode"] = "1";
    Norvane::Log::Info("sdk登录成功");
    CallLua("Login", record->dump(-1, ' ', false, Json::error_handler_t::replace));
    if (auto inner = record->find("data"); inner != record->end()) {
        std::string account;
        // Only an object is searched for the id. When "data" is a text or another type, the
        // account stays empty and OnCreateSDKAccount does nothing.
        if (inner->is_object()) account = TextOf(*inner, "account_id");
        OnCreateSDKAccount(account);
    }
    LossTrack::Add(LossTrack::LossReason::login_sdk_end, "1");
}

void SDKListener::onNorvLoginFailed(const std::string& data) {
    Norvane::Log::Error("sdk登录失败");
    // Lua gets the same "Login" event as on success and tells the two apart by "statusCode", "0"
    // here and "1" there.
    CallWithStatus("Login", data, "0", "onNorvLoginFailed");
}

void SDKListener::onNorvCancelLogin(const std::string& data) {
    // Cancelling has its own event and forwards the SDK's text without adding a "statusCode",
    // unlike cancelled binding.
    CallLua("LoginCancel", data);
}
void SDKListener::onNorvBindSuccess(const std::string& data) {
    CallWithStatus("Bind", data, "1", "onNorvBindSuccess");
}
void SDKListener::onNorvBindFailed(const std::string& data) {
    CallWithStatus("Bind", data, "0", "onNorvBindFailed");
}
void SDKListener::onNorvBindCancel(const std::string&) {
    // The status "-1" separates a cancelled binding from a failed one, which sends "0" together
    // with the SDK's record.
    CallLua("Bind", OnlyStatus("-1"));
}
void SDKListener::unbindNorvSuccess(const std::string& data) {
    CallWithStatus("Unbind", data, "1", "unbindNorvSuccess");
}
void SDKListener::unbindNorvFailed(const std::string& data) {
    CallWithStatus("Unbind", data, "0", "unbindNorvFailed");
}
void SDKListener::onNorvUnBindCancel(const std::string&) {
    CallLua("Unbind", OnlyStatus("-1"));
}
void SDKListener::onNorvPaySuccess(const std::string& data) {
    CallWithStatus("GoogleRcharge", data, "1", "onNorvPaySuccess");
}
void SDKListener::onNorvPayFailed(const std::string& data) {
    CallWithStatus("GoogleRcharge", data, "0", "onNorvPayFailed");
}
void SDKListener::onNorvPayCancel(const std::string&) {
    // A cancelled payment carries the same "0" as a failed one, but without any of the SDK's
    // members.
    CallLua("GoogleRcharge", OnlyStatus("0"));
}
void SDKListener::onNorvSkuSuccess(const std::string& data) {
    // The record goes to Lua whole, with only the status added, so the product details stay in the
    // form the SDK sent.
    CallWithStatus("SkuDetail", data, "1", "onNorvSkuSuccess");
}
void SDKListener::onNorvSkuFailed(const std::string& data) {
    CallWithStatus("SkuDetail", data, "0", "onNorvSkuFailed");
}
void SDKListener::fireBaseToken(const std::string& data) {
    // Lua does not see the record here: only the text of "data" is passed on, and InitSdk raises
    // the SetToken event with it.
    if (auto record = HandlerRecord(data, "fireBaseToken")) InitSdk::OnFirebaseToken(TextOf(*record, "data"));
}
void SDKListener::onRewardLoadStateChanged(const std::string& data) {
    // This handler and the plain forwarding ones below do not parse the text again; NorvNativeBack
    // has already checked that it is a JSON object.
    CallLua("onRewardLoadStateChanged", data);
}
void SDKListener::onRewardPlayStateChanged(const std::string& data) {
    CallLua("onRewardPlayStateChanged", data);
}
void SDKListener::verifyResult(const std::string& data) {
    CallLua("verifyResult", data);
}
void SDKListener::customHead(const std::string& data) {
    CallLua("customHead", data);
}
void SDKListener::loadBindInfo(const std::string& data) {
    CallLua("loadBindInfo", data);
}
void SDKListener::loadQuestionDataForResult(const std::string& data) {
    // The Lua event name differs from the handler's name here and in finishExamine, so a rename on
    // either side has to look at the string.
    CallLua("QuestionnaireCallback", data);
}
void SDKListener::finishExamine(const std::string& data) {
    CallLua("QuestionnaireFinish", data);
}
void SDKListener::diagnosisNetworkEnd(const std::string& data) {
    CallLua("diagnosisNetworkEnd", data);
}
void SDKListener::getEmailCode(const std::string& data) {
    CallLua("getEmailCode", data);
}
void SDKListener::checkBindStatus(const std::string& data) {
    CallLua("checkBindStatus", data);
}
void SDKListener::verifyEmailCode(const std::string& data) {
    CallLua("verifyEmailCode", data);
}
void SDKListener::updatePwdResult(const std::string& data) {
    CallLua("updatePwdResult", data);
}
void SDKListener::deleteResult(const std::string& data) {
    CallLua("deleteResult", data);
}
void SDKListener::checkBindAccountStatus(const std::string& data) {
    CallLua("checkBindAccountStatus", data);
}
void SDKListener::norvUnReadMessage(const std::string& data) {
    // InitSdk is updated before Lua is told, so Lua code that reads the unread count during the
    // event sees the new one. A record without a usable count leaves the old value, and the event
    // is raised all the same.
    InitSdk::GmChatOnPullUnReadMsg(data);
    CallLua("norvUnReadMessage", data);
}
void SDKListener::dma_auth_result(const std::string& data) {
    CallLua("dma_auth_result", data);
}
void SDKListener::norvCustomerSdkInit(const std::string& data) {
    // Readiness is set before the event for the same reason. It becomes true only for code 20000,
    // sent as a number or as text, and any other answer sets it back to false.
    InitSdk::GmChatOnInit(data);
    CallLua("norvCustomerSdkInit", data);
}
void SDKListener::norv_switchAccountSuccess(const std::string& data) {
    CallLua("norv_switchAccountSuccess", data);
}
// The code decides only which line is logged. Lua gets the original text on success and on failure
// alike, but nothing when the record is refused.
void SDKListener::VideoAdsInitResult(const std::string& data) {
    auto record = HandlerRecord(data, "VideoAdsInitResult");
    if (!record) return;
    auto code = record->find("code");
    // The test for an absent member comes first, since the iterator must not be read at end(). The
    // number 20000 is required here; a text "20000" is logged as a failure.
    if (code != record->end() && code->is_number() && *code == 20000)
        Engine::Debug::Log("norvVideoAdsInitResult: success.");
    else
        Engine::Debug::LogError("norvVideoAdsInitResult: failed, code:" +
                                (code == record->end() ? std::string("null") : Engine::QuoteOutsideJson(*code)));
    CallLua("VideoAdsInitResult", data);
}
void SDKListener::OnStorefrontInfo(const std::string& data) {
    // Only "countryCode" is kept from the record. When it is absent an empty text is passed on,
    // which replaces the stored value and still raises the Lua event.
    if (auto record = HandlerRecord(data, "OnStorefrontInfo"))
        InitSdk::OnStorefrontInfo(TextOf(*record, "countryCode"));
}

}  // namespace ZK::Game
