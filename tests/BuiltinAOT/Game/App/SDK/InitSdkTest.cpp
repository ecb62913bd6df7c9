// The SDK component's API: every operation against the Java call it makes (method name, argument order, Java
// types), the customer-service guard, the advertising-id cache, the host-activity helpers, and the public-IP run
// against a loopback echo server on the manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "Engine/Application.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "GameSdkFixture.h"
#include "support/LoopbackServer.h"

using ZK::Game::InitSdk;

namespace {

// Runs InitSdk's static functions against a simulated Android host and compares the Java calls,
// log lines, Lua events and static state they leave. Most plain operations sit in a table of rows,
// where a row pairs a callable with the exact method calls expected from it. Behaviour that
// depends on earlier calls, such as the customer-service guard, the advertising-id cache and the
// unread count, has tests of its own that step through the states in order. The public-IP tests
// point the echo URL at a local server and advance the player's frames by hand. InitSdk keeps its
// state in statics, which the fixture resets around each test.
struct Row {
    const char* op;
    std::function<void()> call;
    std::vector<std::string> java;  // "member(args)" of every method call, in order
};

struct InitSdkTest : ZKTest::GameSdkFixture {
    // JavaCalls both reads and clears the record, so the first call throws away what earlier code
    // left and the second sees this row alone. Constructors and static calls are filtered out
    // there and do not show up in a row. A mismatch does not stop the loop; the trace names the
    // failing operation.
    void Check(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.op);
            JavaCalls();
            row.call();
            EXPECT_EQ(JavaCalls(), row.java);
        }
    }
};

TEST_F(InitSdkTest, EveryOperationMakesItsJavaCallsInOrder) {
    // AutoLogin's tracking event is expected to carry this account id. The flag on the next line
    // opens the customer-service guard, without which the GmChat and AiHelp rows would make no
    // calls.
    ZK::FW::GlobalDataCache::Instance()->Set("SdkAccountId", "acc");
    InitSdk::IsSdkInited = true;
    // Taken from the function under test, so the rows hold for whatever language the player
    // reports; the mapping itself is tested further down.
    const std::string lan = InitSdk::GetSDKSpecifiedLanguageCode();
    const std::string q = "\"" + lan + "\"";
    // Some rows show what is left out or added. RequestSDKRcharge passes four of its eight
    // arguments, in another order. UpdateAIHelpInfoByDevice sends the current language, not the
    // "fr" it was given, and UpdateAIHelpInfoByPlayer makes no call. UpdateRoleInfo also asks for
    // the unread count. Vibrate fetches the vibrator service once and uses it for both calls.
    Check({
        {"AutoLogin", [] { InitSdk::AutoLogin(); },
         {"getDeviceID()", "trackEvent(\"login_sdk_begin\", \"{\\\"device_id\\\":\\\"dev-1\\\",\\\"account_id\\\":\\\"acc\\\"}\")",
          "requestLogin(" + q + ", \"tourist\", 3)"}},
        {"WexSDKLogin", [] { InitSdk::WexSDKLogin("google"); }, {"requestLogin(" + q + ", \"google\", 3)"}},
        {"BindPlatform", [] { InitSdk::BindPlatform("facebook"); }, {"thirdBusness(1, \"facebook\")"}},
        {"UnbindPlatform", [] { InitSdk::UnbindPlatform("facebook"); }, {"thirdBusness(2, \"facebook\")"}},
        {"RequestSDKRcharge",
         [] { InitSdk::RequestSDKRcharge("role", "name", "9", "srv", "prod", "order", "exp", 1); },
         {R"(requestPay("prod", "order", "srv", "role"))"}},
        {"GetSkuDetail", [] { InitSdk::GetSkuDetail(2, "a,b"); }, {R"(loadGoodsDetail("a,b", 2))"}},
        {"GetToken", [] { InitSdk::GetToken(); }, {"getFireBaseToken()"}},
        {"InitDataSDK", [] { InitSdk::InitDataSDK(); }, {"getDeviceID()", R"(initDataSdk("dev-1"))"}},
        {"IsEmulator", [] { EXPECT_FALSE(InitSdk::IsEmulator()); }, {"checkEmulator()"}},
        {"JumpStore", [] { InitSdk::JumpStore("com.zk.other"); }, {R"(jumpGooglePlayStore("com.zk.other"))"}},
        {"GetDeviceId each time", [] { InitSdk::GetDeviceId(); InitSdk::GetDeviceId(); },
         {"getDeviceID()", "getDeviceID()"}},
        {"UpdateRoleInfo",
         [] { InitSdk::UpdateRoleInfo("en", "acc", "cp", "p1", "s1", "nick", "head"); },
         {R"(updateUserInfo("en", "acc", "cp", "p1", "s1", "nick", "head"))", "queryUnreadMessageNumber()"}},
        {"GmChatClearRoleInfo", [] { InitSdk::GmChatClearRoleInfo("de"); },
         {R"(updateUserInfo("de", "", "", "", "", "", ""))"}},
        {"GmChatShow", [] { InitSdk::GmChatShow(); }, {R"(jumpToEntry("Online"))"}},
        {"GmChatShowRobot", [] { InitSdk::GmChatShowRobot(); }, {R"(jumpToEntry("Robot"))"}},
        {"AiHelpShowFAQs", [] { InitSdk::AiHelpShowFAQs(); }, {R"(jumpToEntry("GameFAQ"))"}},
        {"AiHelpShowSingleFAQ", [] { InitSdk::AiHelpShowSingleFAQ("faq-9"); }, {R"(jumpToEntry("faq-9"))"}},
        {"AiHelpShowAnonymous", [] { InitSdk::AiHelpShowAnonymous("", ""); },
         {"updateUserInfo(" + q + R"(, "", "", "", "", "", ""))", R"(jumpToEntry("Online"))"}},
        {"UpdateAIHelpInfoByDevice", [] { InitSdk::UpdateAIHelpInfoByDevice("x", "fr"); },
         {"updateUserInfo(" + q + R"(, "", "", "", "", "", ""))"}},
        {"UpdateAIHelpInfoByPlayer", [] { InitSdk::UpdateAIHelpInfoByPlayer("a", "b", "c", "d", "e"); }, {}},
        {"OpenAppStore", [] { InitSdk::OpenAppStore(); }, {"openAppStore()"}},
        {"CustomCatchedException", [] { InitSdk::CustomCatchedException("trace"); },
         {R"(customCatchedException("trace"))"}},
        {"NativeLog", [] { InitSdk::NativeLog("tag", "msg"); }, {R"(Log("tag", "msg"))"}},
        {"GetCountry", [] { EXPECT_EQ(InitSdk::GetCountry(), "US"); },
         {"getResources()", "getConfiguration()", "getCountry()"}},
        {"Vibrate", [] { InitSdk::Vibrate(40); InitSdk::Vibrate(50); },
         {R"(getSystemService("vibrator"))", "vibrate(40L)", "vibrate(50L)"}},
    });
    EXPECT_EQ(InitSdk::GetAndroidVersion(), 33);
    // Opening a browser is seen in the engine's list of opened URLs, so it is checked there and
    // not in a row.
    InitSdk::OpenBrowser("https://example.org/help");
    EXPECT_EQ(Engine::Application::OpenedURLs().back(), "https://example.org/help");
}

TEST_F(InitSdkTest, InitialisationOutcomeEnablesPgsEitherWayAndGatesCustomerService) {
    // Before the SDK reported success every customer-service request is refused with an error line.
    InitSdk::AiHelpShowAnonymous("", "");
    EXPECT_EQ(JavaCalls(), std::vector<std::string>{});
    size_t refusals = 0;
    // The comparison yields 0 or 1, so the sum counts the matching error lines. Two are expected
    // because AiHelpShowAnonymous makes two guarded requests: the user info and the jump to the
    // entry.
    for (const auto& m : log.Messages(Engine::LogType::Error)) refusals += m.find("GMChatTryInit SDK") != std::string::npos;
    EXPECT_EQ(refusals, 2u);

    // A failed start still has to switch PGS on, and as the very first call.
    InitSdk::OnGameSDKInited(false);
    EXPECT_FALSE(InitSdk::IsSDKInited());
    auto calls = JavaCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "supportPGS(true)");
    // The place of this call is left open. The quotes make the search match a whole string
    // argument, because quotes inside an argument appear escaped in the text.
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.find("\"device_details\"") != std::string::npos; }),
              calls.end());
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "=======InitSdk  OnGameSDKInited=================False"));
    InitSdk::OnGameSDKInited(true);
    EXPECT_TRUE(InitSdk::GmChatInit());
}

TEST_F(InitSdkTest, AdvertisingIdWaitsForPermissionAndIsCachedOnceKnown) {
    // The fixture's host already knows "ad-1", so the empty result comes from the missing
    // permission and not from the host.
    EXPECT_EQ(InitSdk::GetAdId(), "");
    EXPECT_TRUE(Java().CallsTo("getAdId").empty());
    Java().Host().Sdk().values.adId = "";
    // RequestIdfa asks Java once itself, and the read after it asks again because the answer was
    // empty: two calls in total.
    InitSdk::RequestIdfa();
    EXPECT_EQ(InitSdk::GetAdId(), "");
    EXPECT_EQ(Java().CallsTo("getAdId").size(), 2u);  // an empty answer is asked for again
    Java().Host().Sdk().values.adId = "ad-7";
    // This read makes the third call and fills the cache; the next one is served from it, so the
    // count stays at 3.
    EXPECT_EQ(InitSdk::GetAdId(), "ad-7");
    EXPECT_EQ(InitSdk::GetAdId(), "ad-7");
    EXPECT_EQ(Java().CallsTo("getAdId").size(), 3u);
}

TEST_F(InitSdkTest, CustomerServiceStateFollowsTheAnswers) {
    InitSdk::IsSdkInited = true;
    InitSdk::GmChatOnPullUnReadMsg(R"({"code":"20000","data":{"badge":4}})");
    EXPECT_EQ(InitSdk::GmChatGetMsgCount(), 4);
    InitSdk::UpdateRoleInfo("en", "a", "c", "p1", "s", "n", "h");
    EXPECT_EQ(InitSdk::GmChatGetMsgCount(), 0);  // a new player: reset
    InitSdk::GmChatOnPullUnReadMsg(R"({"data":"{\"badge\":\"3\"}"})");
    InitSdk::UpdateRoleInfo("en", "a", "c", "p1", "s", "n", "h");
    EXPECT_EQ(InitSdk::OnPullAIHelpUnreadMessageCount(), 3);  // the same player keeps the count
    InitSdk::GmChatOnPullUnReadMsg("not json");
    EXPECT_EQ(InitSdk::GmChatGetMsgCount(), 3);
    // Counts that no 32-bit integer holds exactly are no count, never truncated or wrapped.
    for (const char* bad : {"96.75", "1e300", "4294967297", "\"99999999999\"", "-1e20"}) {
        InitSdk::GmChatOnPullUnReadMsg(std::string(R"({"data":{"badge":)") + bad + "}}");
        EXPECT_EQ(InitSdk::GmChatGetMsgCount(), 3) << bad;
    }
    InitSdk::GmChatOnPullUnReadMsg(R"({"data":{"badge":7.0}})");
    EXPECT_EQ(InitSdk::GmChatGetMsgCount(), 7);

    InitSdk::GmChatOnInit(R"({"code":20000})");
    EXPECT_TRUE(InitSdk::GmChatSDKInit());
    InitSdk::GmChatOnInit(R"({"code":"40000"})");
    EXPECT_FALSE(InitSdk::GmChatSDKInit());
    InitSdk::GmChatOnInit(R"({"code":"20000"})");
    EXPECT_TRUE(InitSdk::GmChatSDKInit());
    InitSdk::GmChatOnInit(R"({"code":4294987296})");  // 20000 + 2^32
    EXPECT_FALSE(InitSdk::GmChatSDKInit());

    Record({"SetToken", "OnStorefrontInfo"});
    InitSdk::OnFirebaseToken("tok");
    InitSdk::OnStorefrontInfo("DE");
    EXPECT_EQ(InitSdk::StorefrontInfo(), "DE");
    EXPECT_EQ(Events(), (std::vector<std::string>{"SetToken|tok", "OnStorefrontInfo|DE"}));
}

TEST_F(InitSdkTest, HostActivityFailuresOfLogAndVibrationAreLogged) {
    // Replaces the fixture's host with one that has no activity. The lambda is called on the spot
    // to build the settings.
    Java().Reset([] {
        Engine::JavaHostSettings s;
        s.activityPresent = false;
        return s;
    }());
    // Logging swallows the failure and reports it as an error line, whereas the two calls below
    // let the exception through to the caller.
    InitSdk::NativeLog("tag", "msg");
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "NativeLog exception: "));
    EXPECT_THROW(InitSdk::OpenAppStore(), std::exception);
    EXPECT_THROW(InitSdk::GetCountry(), std::exception);
}

// Needs no player, so it does without the fixture.
TEST(InitSdkIp, ValidAddressesAreFourOctetsUpTo255) {
    for (const char* ok : {"203.0.113.7", "0.0.0.0", "255.255.255.255", "1.22.133.4"}) EXPECT_TRUE(InitSdk::IsValidIP(ok)) << ok;
    // 999 and 256 have a valid number of digits but exceed 255. Surrounding spaces are refused
    // too, so an answer has to be trimmed before it is checked.
    for (const char* bad : {"999.1.1.1", "256.0.0.1", "1.2.3", "1.2.3.4.5", " 1.2.3.4", "1.2.3.4 ", "a.b.c.d", "1..2.3",
                            "1234.1.1.1", ""})
        EXPECT_FALSE(InitSdk::IsValidIP(bad)) << bad;
}

TEST_F(InitSdkTest, PublicIpAnswerIsStoredTrimmed) {
    ZKTest::LoopbackServer server;
    server.Get("/ip", [](const httplib::Request&, httplib::Response& res) { res.set_content(" 203.0.113.7\n", "text/plain"); });
    InitSdk::PublicIPEchoUrl = server.Url("/ip");
    InitSdk::TryGetPublicIp();
    // The answer arrives while frames are pumped, so the test waits for the run to end before
    // reading the address.
    ASSERT_TRUE(player->PumpUntil([] { return !InitSdk::IsQueryingPublicIP(); }));
    EXPECT_EQ(InitSdk::GetPublicIP(), "203.0.113.7");
    // A valid first answer ends the run without another request.
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(InitSdkTest, AFailingEchoIsTriedTenTimesWithWaitsOfScaledTimeAndOneRunAtATime) {
    ZKTest::LoopbackServer server;
    server.Get("/ip", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content("999.1.1.1", "text/plain");  // not an address
    });
    InitSdk::PublicIPEchoUrl = server.Url("/ip");
    // Single frames of 9.5 and 20 seconds follow, so the limit on one frame's time step is raised
    // above them; otherwise the waits would advance by less than the test assumes.
    player->GetTime().maximumDeltaTime = 100;
    InitSdk::TryGetPublicIp();
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        // A failed attempt logs one warning, so i warnings mean that attempt i is over and the run
        // has entered its wait.
        ASSERT_TRUE(player->PumpUntil(
            [&] { return log.Messages(Engine::LogType::Warning).size() >= static_cast<size_t>(i); }));
        EXPECT_EQ(server.RequestCount(), i);
        InitSdk::TryGetPublicIp();  // refused: a run is going
        // Time scale 0: the wait does not move.
        player->GetTime().timeScale = 0;
        // Twenty seconds would outlast the wait if it ran on unscaled time. The request count
        // staying at i also shows that the second TryGetPublicIp started nothing.
        player->RunFrame(20);
        EXPECT_EQ(server.RequestCount(), i);
        EXPECT_TRUE(InitSdk::IsQueryingPublicIP());
        player->GetTime().timeScale = 1;
        // 9.5 seconds fall just short of the wait; the 0.6 added below bring it to 10.1 and past
        // its end.
        player->RunFrame(9.5);
        EXPECT_TRUE(InitSdk::IsQueryingPublicIP());
        player->RunFrame(0.6);  // the tenth wait also runs before the run ends
    }
    // Gives the run the frames it needs to finish after the last wait. No eleventh request may
    // follow, and the invalid answer must not be stored.
    player->RunFrames(2);
    EXPECT_FALSE(InitSdk::IsQueryingPublicIP());
    EXPECT_EQ(server.RequestCount(), 10);
    EXPECT_EQ(InitSdk::GetPublicIP(), "");
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "Invalid IP address received: 999.1.1.1"));
}

TEST_F(InitSdkTest, AQueryFailureIsLoggedWithTheRequestError) {
    // Nothing listens on this port, so the request itself fails. The query is called directly,
    // without the repeating run around it, and reports failure as an empty optional instead of
    // throwing.
    InitSdk::PublicIPEchoUrl = "http://127.0.0.1:" + std::to_string(ZKTest::LoopbackServer::UnusedPort()) + "/ip";
    auto task = InitSdk::QueryPublicIPAsync();
    ASSERT_TRUE(player->PumpUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.GetResult(), std::nullopt);
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "Error while getting public IP: "));
}

}  // namespace

namespace {

TEST_F(InitSdkTest, TheLanguageCodeNamesBothChineseScripts) {
    WriteResource("language_code", R"([{"name":"English","code":"en","i18n_ready":true},
        {"name":"ChineseSimplified","code":"cn","i18n_ready":true},
        {"name":"ChineseTraditional","code":"tw","i18n_ready":true}])");
    // The stored code is read anew on each pass: "cn" and "tw" get the "zh-" prefix, and "en" goes
    // out unchanged.
    for (auto [stored, sent] : {std::pair{"cn", "zh-cn"}, {"tw", "zh-tw"}, {"en", "en"}}) {
        Norvane::Util::SetPlayerData("Language", stored);
        EXPECT_EQ(InitSdk::GetSDKSpecifiedLanguageCode(), sent);
    }
}

TEST_F(InitSdkTest, TheSdkStartsWithTheChannelsGameIdTheLanguageAndTheLocalVersion) {
    WritePackageFile("stage", "PreRelease");
    ZK::Game::AppConfig::LoadStage();  // as the launch does first
    WritePackageFile("channel.csc", "eyJHYW1lSWQiOjQyfQ==");  // {"GameId":42}
    ZK::Game::GameVersionService::Instance()->SetLocalVersion(ZK::Game::VersionCode("1.2.3"));
    InitSdk::InitNorvaneSDK();
    // The debug switch has to reach the SDK before the start request does.
    EXPECT_EQ(JavaCalls(), (std::vector<std::string>{"requestDebug(true)", R"(requestInit(42, 1, "en", "1.2.3", true))"}));
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "NorvaneSDK Init: (42, 1, advance, en, 1.2.3, True)"));
    // Starting the SDK also installs this hook; the assertion stops the test before an empty
    // function is called.
    ASSERT_TRUE(Norvane::Util::s_SDKGetDeviceIDFunc);
    EXPECT_EQ(Norvane::Util::s_SDKGetDeviceIDFunc(), "dev-1");
    // The hook is static, so it is cleared by hand and does not outlive this test's player.
    // Calling it made a getDeviceID call, which the next line drains.
    Norvane::Util::s_SDKGetDeviceIDFunc = nullptr;
    JavaCalls();

    // In production the debug flag follows the framework's setting (no BaseMgr here: off).
    ZK::Game::AppConfig::ResetForTests();
    ZK::Game::SdkConfig::Reset();
    WritePackageFile("stage", "Production");
    ZK::Game::AppConfig::LoadStage();
    WritePackageFile("channel.csc", "eyJHYW1lSWQiOiJ4In0=");  // {"GameId":"x"}: not a number
    // The debug call has already gone out when the game id fails to convert, but no start request
    // follows it.
    EXPECT_THROW(InitSdk::InitNorvaneSDK(), std::invalid_argument);
    EXPECT_EQ(JavaCalls(), std::vector<std::string>{"requestDebug(false)"});
}

}  // namespace

namespace {

TEST_F(InitSdkTest, CreationResetsTheSdkStateAndServesTheResourceLibrary) {
    // Both values are set before the component exists, to show which of them its creation resets.
    InitSdk::IsSdkInited = true;
    InitSdk::RequestIdfa();
    auto* sdk = Engine::SceneObject::Create("Sdk")->AddComponent<InitSdk>();
    EXPECT_EQ(InitSdk::Instance, sdk);
    EXPECT_FALSE(InitSdk::IsSDKInited());
    EXPECT_EQ(InitSdk::GetAdId(), "ad-1");  // the advertising id is not reset
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "=======InitSdk  Awake================="));

    ASSERT_TRUE(ZK::Game::LauncherServices::NativeLog);
    // Drops the calls recorded so far, so the next check sees the hook's own call alone.
    JavaCalls();
    ZK::Game::LauncherServices::NativeLog("bundle", "downloaded");
    EXPECT_EQ(JavaCalls(), std::vector<std::string>{R"(Log("bundle", "downloaded"))"});
    // The launcher's guide events must come out as one report whose first argument is
    // "guide_behavior".
    ASSERT_TRUE(ZK::Game::LauncherServices::TrackGuideEvent);
    ZK::Game::LauncherServices::TrackGuideEvent("CDN_SWITCH", "1", "a.bundle");
    ASSERT_EQ(Java().CallsTo("reportEventData").size(), 1u);
    EXPECT_EQ(Java().CallsTo("reportEventData")[0].args[0].AsString(), "guide_behavior");
}

}  // namespace

namespace {

TEST(InitSdkTime, TheTimestampCountsLocalTimeNotUtc) {
    const char* saved = std::getenv("TZ");
    // A copy is needed because the pointer from getenv may no longer be valid once setenv has run.
    // After that, the pointer serves just to tell whether the variable was set.
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "UTC-3", 1);  // three hours east of UTC
    ::tzset();
    // Read right before the call under test, with the changed zone already applied by tzset.
    const int64_t utc = static_cast<int64_t>(std::time(nullptr));
    const int64_t local = InitSdk::GetTimestamp();
    if (saved)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // Three hours are 10800 seconds; the tolerance of 2 covers the clock moving on between the two
    // readings. The zone is restored before this check.
    EXPECT_NEAR(static_cast<double>(local - utc), 3 * 3600.0, 2.0);
}

}  // namespace
