#pragma once
// The scene component of the launch scene that receives every answer of the publisher SDK and turns it into
// game-side effects: InitSdk's state, funnel steps, and named Lua events for the game's scripts.
//
// A record whose code is not "20000" is first reported to the scripts as "onErrorResult" (with the whole record)
// and then dispatched as usual; a name outside the table reaches the scripts as "onCustomEvent". Records are
// logged with their event name and code only: the data of login, token, bind and pay answers (account ids, push
// tokens, payment data) is never written to a log, and the name, code and message that are logged are quoted cut.
// A record is outside input, read within kRecordLimits (size, and nesting checked while parsing): one past them,
// one that is not a JSON object, or one without "event_name" is logged as an error and reaches no handler. A handler
// called directly with such a record logs it as an error and does nothing.
//
// Main thread only; the engine delivers one callback at a time.
#include <functional>
#include <map>
#include <string>

#include "Engine/JsonValue.h"
#include "Plugins/script/SDK/NorvaneSDKListener.h"

namespace ZK::Game {

class SDKListener : public norvanesdk::NorvaneSDKListener {
public:
    static constexpr const char* CODE_VALID = "20000";
    // A record is a flat object of a few hundred bytes; a product list ("onNorvSkuSuccess") may hold some hundred
    // kilobytes.
    static constexpr Engine::JsonLimits kRecordLimits{1 << 20, 64};
    // The characters of a failure's "message" that its log line keeps.
    static constexpr size_t kLoggedMessageChars = 200;
    using Handler = std::function<void(const std::string& data)>;

    void Awake() override;
    void Start() override;
    void NorvNativeBack(const std::string& result) override;

    // The registered event names and their handlers.
    const std::map<std::string, Handler>& FunctionMapper() const { return _functionMapper; }

    void onErrorResult(const std::string& eventName, const std::string& code, const std::string& message,
                       const std::string& result);
    void onCustomEvent(const std::string& eventName, const std::string& result);
    // The first-login marker "create_account_<id>" in the stored preferences; the first time it also reports
    // the funnel step create_account.
    void OnCreateSDKAccount(const std::string& accountID);

    void onInitSuccess(const std::string& data);
    void onInitFailed(const std::string& data);
    void onNorvLoginSuccess(const std::string& data);
    void onNorvLoginFailed(const std::string& data);
    void onNorvCancelLogin(const std::string& data);
    void onNorvBindSuccess(const std::string& data);
    void onNorvBindFailed(const std::string& data);
    void onNorvBindCancel(const std::string& data);
    void unbindNorvSuccess(const std::string& data);
    void unbindNorvFailed(const std::string& data);
    void onNorvUnBindCancel(const std::string& data);
    void onNorvPaySuccess(const std::string& data);
    void onNorvPayFailed(const std::string& data);
    void onNorvPayCancel(const std::string& data);
    void onNorvSkuSuccess(const std::string& data);
    void onNorvSkuFailed(const std::string& data);
    void fireBaseToken(const std::string& data);
    void onRewardLoadStateChanged(const std::string& data);
    void onRewardPlayStateChanged(const std::string& data);
    void verifyResult(const std::string& data);
    void customHead(const std::string& data);
    void loadBindInfo(const std::string& data);
    void loadQuestionDataForResult(const std::string& data);
    void finishExamine(const std::string& data);
    void diagnosisNetworkEnd(const std::string& data);
    void getEmailCode(const std::string& data);
    void checkBindStatus(const std::string& data);
    void verifyEmailCode(const std::string& data);
    void updatePwdResult(const std::string& data);
    void deleteResult(const std::string& data);
    void checkBindAccountStatus(const std::string& data);
    void norvUnReadMessage(const std::string& data);
    void dma_auth_result(const std::string& data);
    void norvCustomerSdkInit(const std::string& data);
    void norv_switchAccountSuccess(const std::string& data);
    void VideoAdsInitResult(const std::string& data);
    void OnStorefrontInfo(const std::string& data);

private:
    std::map<std::string, Handler> _functionMapper;
};

}  // namespace ZK::Game
