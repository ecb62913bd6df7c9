// The SDK callback dispatch: every record of the table in, the Lua event and argument out; failure codes, unknown
// names and records that are not JSON; the first-login marker; and what reaches the log of a login record.
#include <gtest/gtest.h>

#include "BuiltinAOT/Game/App/SDK/SDKListener.h"
#include "Engine/JavaHost.h"
#include "Engine/StoredPreferences.h"
#include "Engine/SceneObject.h"
#include "GameSdkFixture.h"

using ZK::Game::InitSdk;
using ZK::Game::SDKListener;

namespace {

// Feeds JSON records to SDKListener the way the Java side would and checks which Lua events come
// out, with their exact argument text. NorvNativeBack looks up the record's event name, runs the
// matching handler and may also change InitSdk's state, the stored preferences or the tracking
// calls. The names listed here get a recording Lua handler before each test; a raised event
// missing from the list would go unnoticed. Events() returns what was recorded and empties it, so
// a test reads it after each record or group of records it wants to judge alone.
const std::vector<std::string> kLuaEvents = {
    "Login", "LoginCancel", "Bind", "Unbind", "GoogleRcharge", "SkuDetail", "SetToken", "onRewardLoadStateChanged",
    "onRewardPlayStateChanged", "verifyResult", "customHead", "loadBindInfo", "QuestionnaireCallback",
    "QuestionnaireFinish", "diagnosisNetworkEnd", "getEmailCode", "checkBindStatus", "verifyEmailCode",
    "updatePwdResult", "deleteResult", "checkBindAccountStatus", "norvUnReadMessage", "dma_auth_result",
    "norvCustomerSdkInit", "norv_switchAccountSuccess", "VideoAdsInitResult", "OnStorefrontInfo", "onErrorResult",
    "onCustomEvent"};

// Builds a record with a fixed member order, which matters because the results are compared as
// text. The code goes in as raw JSON: the default is the string "20000" with its quotes, while
// passing 20000 without them gives a number. Extra members must begin with their own comma.
std::string Rec(const std::string& name, const std::string& code = "\"20000\"", const std::string& more = "") {
    return R"({"code":)" + code + R"(,"event_name":")" + name + R"(","message":"m")" + more + "}";
}

struct SDKListenerTest : ZKTest::GameSdkFixture {
    SDKListener* listener = nullptr;
    // The base set-up clears the Lua events and creates the player and the events table, so the
    // listener and the recording handlers come after it.
    void SetUp() override {
        GameSdkFixture::SetUp();
        listener = Engine::SceneObject::Create("SDKListener")->AddComponent<SDKListener>();
        Record(kLuaEvents);
    }
};

TEST_F(SDKListenerTest, EveryNameOfTheTableReachesItsLuaEvent) {
    // The size of the dispatch table; it changes whenever a name is added or removed, and the
    // cases below should then follow.
    EXPECT_EQ(listener->FunctionMapper().size(), 37u);
    // Creating the component in SetUp has told the Java side once which object receives the
    // callbacks.
    EXPECT_EQ(Java().CallsTo("setListenerObjectName").size(), 1u);
    // The events are listed in the order they must be raised.
    struct Case {
        std::string record;
        std::vector<std::string> events;
    };
    const std::string d = R"(,"data":{"x":1})";
    // Success and failure handlers append a statusCode of "1" or "0" to the record. The bind and
    // unbind cancels drop the record and send just "-1", but a cancelled payment sends "0".
    // Whether onErrorResult comes first depends on the code and not on the name: onNorvLoginFailed
    // with code "20000" raises Login alone, while a record without a code counts as a failure.
    const std::vector<Case> cases = {
        {Rec("onNorvLoginFailed", "\"20000\"", d),
         {R"(Login|{"code":"20000","event_name":"onNorvLoginFailed","message":"m","data":{"x":1},"statusCode":"0"})"}},
        {Rec("onNorvCancelLogin"), {"LoginCancel|" + Rec("onNorvCancelLogin")}},
        {Rec("onNorvBindSuccess"),
         {R"(Bind|{"code":"20000","event_name":"onNorvBindSuccess","message":"m","statusCode":"1"})"}},
        {Rec("onNorvBindFailed"),
         {R"(Bind|{"code":"20000","event_name":"onNorvBindFailed","message":"m","statusCode":"0"})"}},
        {Rec("onNorvBindCancel"), {R"(Bind|{"statusCode":"-1"})"}},
        {Rec("unbindNorvSuccess"),
         {R"(Unbind|{"code":"20000","event_name":"unbindNorvSuccess","message":"m","statusCode":"1"})"}},
        {Rec("unbindNorvFailed"),
         {R"(Unbind|{"code":"20000","event_name":"unbindNorvFailed","message":"m","statusCode":"0"})"}},
        {Rec("onNorvUnBindCancel"), {R"(Unbind|{"statusCode":"-1"})"}},
        // A status already there is replaced in place; the member order is kept.
        {Rec("onNorvPaySuccess", "\"20000\"", R"(,"statusCode":"x","z":2)"),
         {R"(GoogleRcharge|{"code":"20000","event_name":"onNorvPaySuccess","message":"m","statusCode":"1","z":2})"}},
        {Rec("onNorvPayCancel"), {R"(GoogleRcharge|{"statusCode":"0"})"}},
        {Rec("onNorvSkuSuccess"),
         {R"(SkuDetail|{"code":"20000","event_name":"onNorvSkuSuccess","message":"m","statusCode":"1"})"}},
        {Rec("onNorvSkuFailed"),
         {R"(SkuDetail|{"code":"20000","event_name":"onNorvSkuFailed","message":"m","statusCode":"0"})"}},
        {Rec("fireBaseToken", "\"20000\"", R"(,"data":"push-1")"), {"SetToken|push-1"}},
        {Rec("onRewardLoadStateChanged"), {"onRewardLoadStateChanged|" + Rec("onRewardLoadStateChanged")}},
        {Rec("onRewardPlayStateChanged"), {"onRewardPlayStateChanged|" + Rec("onRewardPlayStateChanged")}},
        {Rec("verifyResult"), {"verifyResult|" + Rec("verifyResult")}},
        {Rec("customHead"), {"customHead|" + Rec("customHead")}},
        {Rec("loadBindInfo"), {"loadBindInfo|" + Rec("loadBindInfo")}},
        {Rec("loadQuestionDataForResult"), {"QuestionnaireCallback|" + Rec("loadQuestionDataForResult")}},
        {Rec("finishExamine"), {"QuestionnaireFinish|" + Rec("finishExamine")}},
        {Rec("OnNetDiagnoFinished"), {"diagnosisNetworkEnd|" + Rec("OnNetDiagnoFinished")}},
        {Rec("getEmailCode"), {"getEmailCode|" + Rec("getEmailCode")}},
        {Rec("checkBindStatus"), {"checkBindStatus|" + Rec("checkBindStatus")}},
        {Rec("verifyEmailCode"), {"verifyEmailCode|" + Rec("verifyEmailCode")}},
        {Rec("updatePwdResult"), {"updatePwdResult|" + Rec("updatePwdResult")}},
        {Rec("deleteResult"), {"deleteResult|" + Rec("deleteResult")}},
        {Rec("checkBindAccountStatus"), {"checkBindAccountStatus|" + Rec("checkBindAccountStatus")}},
        {Rec("norvUnReadMessage", "\"20000\"", R"(,"data":{"badge":6})"),
         {"norvUnReadMessage|" + Rec("norvUnReadMessage", "\"20000\"", R"(,"data":{"badge":6})")}},
        {Rec("dma_auth_result"), {"dma_auth_result|" + Rec("dma_auth_result")}},
        {Rec("norvCustomerSdkInit", "20000"), {"norvCustomerSdkInit|" + Rec("norvCustomerSdkInit", "20000")}},
        {Rec("norv_switchAccountSuccess"), {"norv_switchAccountSuccess|" + Rec("norv_switchAccountSuccess")}},
        {Rec("norvVideoAdsInitResult", "20000"), {"VideoAdsInitResult|" + Rec("norvVideoAdsInitResult", "20000")}},
        {Rec("OnStorefrontInfoResult", "\"20000\"", R"(,"countryCode":"JP")"), {"OnStorefrontInfo|JP"}},
        // Not in the table: custom events.
        {Rec("activityResult"), {"onCustomEvent|" + Rec("activityResult")}},
        {Rec("onNorvPayFinish"), {"onCustomEvent|" + Rec("onNorvPayFinish")}},
        // A failure code: first "onErrorResult" with the record, then the event's own handler.
        {Rec("onNorvPayFailed", "\"40000\""),
         {"onErrorResult|" + Rec("onNorvPayFailed", "\"40000\""),
          R"(GoogleRcharge|{"code":"40000","event_name":"onNorvPayFailed","message":"m","statusCode":"0"})"}},
        {R"({"event_name":"selectImageResult"})",
         {R"(onErrorResult|{"event_name":"selectImageResult"})", R"(onCustomEvent|{"event_name":"selectImageResult"})"}},
        // A numeric event name is its decimal text.
        {R"({"code":"20000","event_name":7})", {R"(onCustomEvent|{"code":"20000","event_name":7})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        listener->NorvNativeBack(c.record);
        // Reading also empties the list, so one case cannot leak events into the next.
        EXPECT_EQ(Events(), c.events);
    }
    // Some records change InitSdk as well as raising an event; these values were left by the
    // norvUnReadMessage, norvCustomerSdkInit and OnStorefrontInfoResult cases.
    EXPECT_EQ(InitSdk::GmChatGetMsgCount(), 6);
    EXPECT_TRUE(InitSdk::GmChatSDKInit());
    EXPECT_EQ(InitSdk::StorefrontInfo(), "JP");
}

TEST_F(SDKListenerTest, InitialisationRecordsReachTheSdkComponent) {
    listener->NorvNativeBack(Rec("onInitSuccess"));
    EXPECT_TRUE(InitSdk::IsSDKInited());
    // A later failure takes the initialised state back.
    listener->NorvNativeBack(Rec("onInitFailed"));
    EXPECT_FALSE(InitSdk::IsSDKInited());
    // One call for the success and one for the failure. Neither record raises a Lua event.
    EXPECT_EQ(Java().CallsTo("supportPGS").size(), 2u);
    EXPECT_EQ(Events(), std::vector<std::string>{});
}

TEST_F(SDKListenerTest, VideoAdsSuccessNeedsTheNumericCode) {
    listener->NorvNativeBack(Rec("norvVideoAdsInitResult", "20000"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "norvVideoAdsInitResult: success."));
    // The same digits as a string count as a failure here, although the dispatch accepts them as a
    // success code. The log shows the code as raw JSON, quotes included.
    listener->NorvNativeBack(Rec("norvVideoAdsInitResult", "\"20000\""));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "norvVideoAdsInitResult: failed, code:\"20000\""));
    Events();
}

TEST_F(SDKListenerTest, RecordsThatAreNotCallbacksReachNoHandler) {
    // Broken text, an array, an object without an event name and an empty string: none may throw
    // or raise an event, and each leaves one error line, four in total.
    for (const char* bad : {"not json", "[1,2]", R"({"code":"20000"})", ""}) {
        SCOPED_TRACE(bad);
        listener->NorvNativeBack(bad);
        EXPECT_EQ(Events(), std::vector<std::string>{});
    }
    EXPECT_EQ(log.Messages(Engine::LogType::Error).size(), 4u);
}

// Records past the size or nesting limit are refused like records that are not JSON; what is logged is cut.
TEST_F(SDKListenerTest, HostileRecordsReachNoHandlerAndAreLoggedShort) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string d = R"(,"data":)" + deep;
    const std::vector<std::string> refused = {
        Rec("onNorvBindSuccess", "\"20000\"", d),
        Rec("onNorvLoginSuccess", "\"20000\"", d),
        Rec("fireBaseToken", "\"20000\"", d),
        Rec("norvUnReadMessage", "\"20000\"", d),
        R"({"event_name":"onNorvBindSuccess","code":)" + deep + "}",
        R"({"code":"20000","event_name":)" + deep + "}",
        Rec("onNorvPaySuccess", "\"20000\"", R"(,"pad":")" + std::string(2 << 20, 'x') + "\""),
    };
    for (const auto& record : refused) {
        SCOPED_TRACE(record.substr(0, 60));
        log.Clear();
        listener->NorvNativeBack(record);
        EXPECT_EQ(Events(), std::vector<std::string>{});
        ASSERT_EQ(log.Messages(Engine::LogType::Error).size(), 1u);
        EXPECT_NE(log.Messages(Engine::LogType::Error)[0].find("not a callback record"), std::string::npos);
        EXPECT_LT(log.Messages(Engine::LogType::Error)[0].size(), 300u);
    }
    // A handler called with such a record directly refuses it too; so does the unread count.
    log.Clear();
    listener->onNorvBindSuccess(refused[0]);
    listener->onNorvLoginSuccess(refused[1]);
    listener->fireBaseToken(refused[2]);
    InitSdk::GmChatOnPullUnReadMsg(refused[3]);
    InitSdk::GmChatOnPullUnReadMsg(
        Rec("norvUnReadMessage", "\"20000\"", R"(,"data":")" + std::string(50000, '[') + "\""));
    EXPECT_EQ(Events(), std::vector<std::string>{});
    EXPECT_EQ(log.Messages(Engine::LogType::Error).size(), 3u);
    EXPECT_EQ(log.Messages(Engine::LogType::Warning).size(), 2u);

    // Within the limits a long name, code or message still dispatches, and its log lines are cut.
    log.Clear();
    const std::string longName(300000, 'n');
    listener->NorvNativeBack(R"({"code":")" + std::string(300000, 'c') + R"(","message":")" + std::string(300000, 'm') +
                             R"(","event_name":")" + longName + "\"}");
    auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("onErrorResult|", 0), 0u);
    EXPECT_EQ(events[1].rfind("onCustomEvent|", 0), 0u);
    for (const auto& entry : log.Entries()) EXPECT_LT(entry.message.size(), 700u);
}

TEST_F(SDKListenerTest, LoginMarksTheFirstLoginOnceAndKeepsAccountDataOutOfTheLog) {
    const std::string login = Rec("onNorvLoginSuccess", "\"20000\"",
                                  R"(,"data":{"account_id":42,"token":"secret-token-7","pay":"card-4242"})");
    listener->NorvNativeBack(login);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "Login|" + login.substr(0, login.size() - 1) + R"(,"statusCode":"1"})");
    EXPECT_TRUE(Engine::StoredPreferences::HasKey("create_account_42"));
    auto tracked = Java().CallsTo("trackEvent");
    ASSERT_EQ(tracked.size(), 2u);
    EXPECT_EQ(tracked[0].args[0].AsString(), "create_account");
    EXPECT_EQ(tracked[1].args[0].AsString(), "login_sdk_end");

    // A second login of the account only says the marker exists; a login without data stores nothing.
    Java().ClearCalls();
    listener->NorvNativeBack(login);
    EXPECT_TRUE(log.Contains(Engine::LogType::Log,
                             "onNorvLoginSuccess check key: create_account_<account id>, exists: True"));
    listener->NorvNativeBack(Rec("onNorvLoginSuccess"));
    tracked = Java().CallsTo("trackEvent");
    ASSERT_EQ(tracked.size(), 2u);
    EXPECT_EQ(tracked[0].args[0].AsString(), "login_sdk_end");
    EXPECT_EQ(tracked[1].args[0].AsString(), "login_sdk_end");

    for (const auto& entry : log.Entries()) {
        EXPECT_EQ(entry.message.find("secret-token-7"), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("card-4242"), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("create_account_42"), std::string::npos) << entry.message;
    }
    // The marker is on disk: a player started after a kill sees it.
    player.reset();
    player = std::make_unique<Engine::Player>(Config());
    EXPECT_TRUE(Engine::StoredPreferences::HasKey("create_account_42"));
}

TEST_F(SDKListenerTest, TheSimulatedSdkAnswersReachTheScriptsThroughTheEngine) {
    // Runs the whole path: the login request goes to the simulated SDK, whose answer comes back to
    // the listener created in SetUp and on to Lua. Frames must run for the answer to be delivered.
    InitSdk::AutoLogin();
    player->RunFrames(3);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    // With a start position of 0, rfind returns 0 just when the text begins with "Login|".
    EXPECT_EQ(events[0].rfind("Login|", 0), 0u);
    EXPECT_NE(events[0].find(R"("statusCode":"1")"), std::string::npos);
    // 10001 is the account id in the simulated SDK's answer, so the first-login marker is written
    // on this path too.
    EXPECT_TRUE(Engine::StoredPreferences::HasKey("create_account_10001"));
}

}  // namespace
