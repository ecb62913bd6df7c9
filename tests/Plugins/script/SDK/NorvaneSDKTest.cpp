// The SDK bridge: every operation of the three layers against the Java call it makes on the host activity, the
// listener registration, and the SDK's answers reaching the listener.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "Engine/JavaBridge.h"
#include "Engine/JavaHost.h"
#include "Engine/JavaRuntime.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "Plugins/script/SDK/NorvEvent.h"
#include "Plugins/script/SDK/NorvaneSDK.h"
#include "Plugins/script/SDK/NorvaneSDKImp.h"
#include "Plugins/script/SDK/NorvaneSDKListener.h"
#include "Plugins/script/SDK/NorvaneSupportAndroid.h"
#include "Plugins/script/SdkTypes.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using namespace norvanesdk;
using Engine::JavaCallRecord;
using Engine::LogType;

namespace {

// Exercises the SDK bridge against a simulated Java host: calls going out are compared with the
// host's call records, and answers coming back are collected by a listener component. The fixture
// builds a player for a chosen platform, fills the host with known answers and offers a
// table-driven check used for both the facade and the layers beneath it. The remaining tests cover
// a platform without Java, registration of the listener by its object name, and delivery of
// answers, which happens while the player runs a frame. Rebuilding the player has to go with
// resetting the Android layer, which keeps the activity it read first.
class TestListener : public NorvaneSDKListener {
public:
    std::vector<std::string> results;
    void NorvNativeBack(const std::string& result) override { results.push_back(result); }
};

// Gives flags the same text form as the other results, so one table column can hold both.
std::string B(bool v) {
    return v ? "true" : "false";
}

// One operation: what it calls, and the Java call it must make (java == nullptr: none).
struct Row {
    // Used only to name the failing row in the test output.
    const char* op;
    std::function<std::string()> call;  // the result as text: "" for none, "true"/"false" for flags
    // With nullptr the signature and args columns are not looked at; the row then demands that no
    // Java call is recorded.
    const char* java;
    const char* signature;
    // The argument list as the call record prints it: strings in quotes, numbers and booleans
    // bare, separated by a comma and a space.
    const char* args;
    const char* result;
};

// Members are destroyed in reverse order, so the player goes first, while the log capture and the
// directory it was configured with still exist.
struct SdkFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture log;
    std::unique_ptr<Engine::Player> player;

    void SetUp() override {
        RegisterSdkTypes();
        // Android with an activity is the default; a test that needs something else calls Start
        // again, which replaces this player.
        Start(Engine::RuntimePlatform::Android);
    }
    // Runs before the fixture's members are destroyed, so the Android layer is dropped while the
    // player behind its Java objects is still alive.
    void TearDown() override { NorvaneSupportAndroid::ResetInstance(); }

    // Can be called repeatedly within a test. Pointers to listeners or to the Android layer
    // obtained before a call must not be used after it, since both the player and that layer are
    // replaced.
    void Start(Engine::RuntimePlatform platform, bool activity = true) {
        // Without this the layer would keep the activity of the previous player, and the new
        // platform or a missing activity would go unnoticed.
        NorvaneSupportAndroid::ResetInstance();
        // Destroys the old player before the new one is built; assigning the new one directly
        // would have both alive for a moment.
        player.reset();
        auto c = ZKTest::ManualPlayerConfig(dir);
        c.platform = platform;
        player = std::make_unique<Engine::Player>(c);
        Engine::JavaHostSettings settings;
        // False makes the host report no current activity, the case in which SetListener logs an
        // error and other operations throw.
        settings.activityPresent = activity;
        Java().Reset(settings);
        // Taken after the reset, so the answers below are written into the state the tests will
        // run with. Each text is distinct, so a getter wired to the wrong Java method returns a
        // visibly wrong value.
        auto& v = Java().Host().Sdk().values;
        v.adId = "ad-1";
        v.openUrl = "app://open";
        v.appsFlyerId = "af-1";
        v.deviceId = "dev-1";
        v.deviceLanguage = "de";
        v.deviceMemoryInfo = "mem";
        v.userId = "u-1";
        v.sdkVersion = "9.9";
        v.deviceManuf = "M";
        v.deviceModel = "X";
        // All flags are true because false is also what an operation returns when it makes no
        // call; a false here could not tell the two apart.
        v.adReady = v.emulator = v.copyResult = v.isBind = true;
    }
    Engine::JavaRuntime& Java() { return player->Java(); }
    // Reads the activity independently of the SDK layers, giving Check an identity to compare the
    // call targets with.
    int ActivityId() {
        auto activity = Engine::JavaClass(Engine::kJavaPlayerClass).GetStatic<Engine::JavaObject>("currentActivity");
        return activity.Instance()->Id();
    }
    // The name matters because the SDK addresses its answers to a scene object by name. The
    // component belongs to that object, so the returned pointer is valid only while the object
    // lives.
    TestListener* MakeListener(const std::string& name = "SDKListener") {
        return Engine::SceneObject::Create(name)->AddComponent<TestListener>();
    }

    // Runs each row and compares its result, then the recorded call: target object, method name,
    // signature and arguments. Exactly one call is accepted, so an operation that also made a
    // helper call would fail.
    void Check(const std::vector<Row>& rows) {
        const int activity = ActivityId();
        // Done ahead of the loop because otherwise the first row would record the activity read as
        // well as its own call and fail the count of one.
        NorvaneSupportAndroid::getInstance();  // reads the host activity once
        for (const auto& row : rows) {
            SCOPED_TRACE(row.op);
            // Calls accumulate in the runtime, so each row starts from an empty record.
            Java().ClearCalls();
            EXPECT_EQ(row.call(), row.result);
            auto calls = Java().Calls();
            if (!row.java) {
                // The streamed message is evaluated only when the expectation fails, so front() is
                // never called on an empty list.
                EXPECT_TRUE(calls.empty()) << calls.front().ToString();
                continue;
            }
            // Leaves Check at once, skipping the remaining rows, because the next line would index
            // a record that may not exist.
            ASSERT_EQ(calls.size(), 1u);
            const JavaCallRecord& c = calls[0];
            EXPECT_EQ(c.kind, Engine::JavaCallKind::Method);
            EXPECT_EQ(c.className, Engine::kJavaActivityClass);
            // The class name alone would also match another activity object; the id proves that
            // the call went to the current one.
            EXPECT_EQ(c.objectId, activity);
            EXPECT_FALSE(c.isStatic);
            EXPECT_EQ(c.member, row.java);
            EXPECT_EQ(c.signature, row.signature);
            EXPECT_EQ(c.ArgsText(), row.args);
            EXPECT_TRUE(c.error.empty()) << c.error;
        }
    }
};

constexpr const char* S1 = "(Ljava/lang/String;)V";
constexpr const char* S2 = "(Ljava/lang/String;Ljava/lang/String;)V";
constexpr const char* S3 = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
constexpr const char* S4 = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
// No parameters and a String result, the form shared by the text getters.
constexpr const char* TEXT = "()Ljava/lang/String;";

// Builds the table without running anything; each operation runs when its row is called. The rows
// hold a plain pointer to the facade, so they are built inside the test that uses them, after
// Start.
std::vector<Row> FacadeRows() {
    NorvaneSDK* s = NorvaneSDK::GetInstance();
    // Adapts an operation without a result to the std::function returning text by running it and
    // returning an empty string. The callable is captured by value because the row outlives this
    // function.
    auto none = [](auto f) {
        return [f] {
            f();
            return std::string();
        };
    };
    // Some rows pin a translation as well as a name: LOGIN travels as 3, UNBIND_ACCOUNT as 2, and
    // SelectCustomPic turns true into "1" and false into "2". TrackEvent and
    // TrackEventMoreAttribute reach the same Java name and differ only in signature, three strings
    // against two. Java names are matched exactly as spelled here, so correcting a spelling on one
    // side only breaks the match.
    return {
        {"SetDebug", none([s] { s->SetDebug(true); }), "requestDebug", "(Z)V", "true", ""},
        {"InitSDK", none([s] { s->InitSDK(42, 1, "en", "1.2.3", true); }), "requestInit",
         "(IILjava/lang/String;Ljava/lang/String;Z)V", R"(42, 1, "en", "1.2.3", true)", ""},
        {"InitNorvaneConfig", none([s] { s->InitNorvaneConfig("cfg.json"); }), "initNorvaneConfig", S1, R"("cfg.json")",
         ""},
        {"SupportPGS", none([s] { s->SupportPGS(false); }), "supportPGS", "(Z)V", "false", ""},
        {"CloseBuildNewAccount", none([s] { s->CloseBuildNewAccount(true); }), "openBuildNewAccount", "(Z)V", "true",
         ""},
        {"Login", none([s] { s->Login("en", NorvaneSDK::TOURIST, NorvaneSDK::LOGIN); }), "requestLogin",
         "(Ljava/lang/String;Ljava/lang/String;I)V", R"("en", "tourist", 3)", ""},
        {"ThirdBusness", none([s] { s->ThirdBusness(NorvaneSDK::UNBIND_ACCOUNT, NorvaneSDK::GOOGLE); }), "thirdBusness",
         "(ILjava/lang/String;)V", R"(2, "google")", ""},
        {"CreateRole", none([s] { s->CreateRole("en"); }), "requestCreateRole", S1, R"("en")", ""},
        {"GetFireBaseToken", none([s] { s->GetFireBaseToken(); }), "getFireBaseToken", "()V", "", ""},
        {"GetAppleRemotePushToken", none([s] { s->GetAppleRemotePushToken(); }), nullptr, "", "", ""},
        {"GetAdId", [s] { return s->GetAdId(); }, "getAdId", TEXT, "", "ad-1"},
        {"GetOpenUrl", [s] { return s->GetOpenUrl(); }, "getOpenByUrl", TEXT, "", "app://open"},
        {"OpenUrl", [s] { return B(s->OpenUrl("https://x")); }, nullptr, "", "", "false"},
        {"IsInstallApp", [s] { return B(s->IsInstallApp("fb://")); }, nullptr, "", "", "false"},
        {"RequestPermission", none([s] { s->RequestPermission("android.permission.CAMERA", 7); }), "requestPermisson",
         "(Ljava/lang/String;I)V", R"("android.permission.CAMERA", 7)", ""},
        {"JumpToMoudle", none([s] { s->JumpToMoudle("Online"); }), "jumpToEntry", S1, R"("Online")", ""},
        {"UpdateRoleInfo", none([s] { s->UpdateRoleInfo("en", "sdk", "cp", "player", "server", "nick", "head"); }),
         "updateUserInfo",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/"
         "String;Ljava/lang/String;)V",
         R"("en", "sdk", "cp", "player", "server", "nick", "head")", ""},
        {"QueryUnreadMessageNumber", none([s] { s->QueryUnreadMessageNumber(); }), "queryUnreadMessageNumber", "()V",
         "", ""},
        {"GetAppsflyerID", [s] { return s->GetAppsflyerID(); }, "getAppsFlyerId", TEXT, "", "af-1"},
        {"TrackEventMoreAttribute", none([s] { s->TrackEventMoreAttribute("ev", "{}"); }), "trackEvent", S2,
         R"("ev", "{}")", ""},
        {"TrackEvent", none([s] { s->TrackEvent("ev", "k", "v"); }), "trackEvent", S3, R"("ev", "k", "v")", ""},
        {"OpenDMA", none([s] { s->OpenDMA("user", "private", true); }), "openMDA",
         "(Ljava/lang/String;Ljava/lang/String;Z)V", R"("user", "private", true)", ""},
        {"Pay", none([s] { s->Pay("good", "order", "server", "role"); }), "requestPay", S4,
         R"("good", "order", "server", "role")", ""},
        {"GetStorefront", none([s] { s->GetStorefront(); }), nullptr, "", "", ""},
        {"OpenAccountModule", none([s] { s->OpenAccountModule(); }), "openAccountModule", "()V", "", ""},
        {"LoadGoodsDetail", none([s] { s->LoadGoodsDetail("ids", 2); }), "loadGoodsDetail", "(Ljava/lang/String;I)V",
         R"("ids", 2)", ""},
        {"FireBaseEvent", none([s] { s->FireBaseEvent("e", "k", "i"); }), "requestFireBaseEvent", S3,
         R"("e", "k", "i")", ""},
        {"FireBaseEventMoreAttribute", none([s] { s->FireBaseEventMoreAttribute("e", "i"); }), "requestFireBaseEvent",
         S2, R"("e", "i")", ""},
        {"GetDeviceId", [s] { return s->GetDeviceId(); }, "getDeviceID", TEXT, "", "dev-1"},
        {"GetDeviceLanguage", [s] { return s->GetDeviceLanguage(); }, "requestDeviceLanguage", TEXT, "", "de"},
        {"InitDataSDK", none([s] { s->InitDataSDK("distinct"); }), "initDataSdk", S1, R"("distinct")", ""},
        {"NorvTrackEvent", none([s] { s->NorvTrackEvent("ev", "{}"); }), "reportEventData", S2, R"("ev", "{}")", ""},
        {"NorvTrackUserEvent", none([s] { s->NorvTrackUserEvent("{}"); }), "reportUserEvent", S1, R"("{}")", ""},
        {"InitAdSDK", none([s] { s->InitAdSDK(9, "slots"); }), "initAdSDK", "(ILjava/lang/String;)V", R"(9, "slots")",
         ""},
        {"ShowDebuggerView", none([s] { s->ShowDebuggerView(); }), "showDebugger", "()V", "", ""},
        {"IsReady", [s] { return B(s->IsReady("slot")); }, "isReady", "(Ljava/lang/String;)Z", R"("slot")", "true"},
        {"ShowAd", none([s] { s->ShowAd("slot"); }), "show", S1, R"("slot")", ""},
        {"SelectCustomPic camera", none([s] { s->SelectCustomPic(true, 300, 200); }), "selectCustomImage",
         "(Ljava/lang/String;II)V", R"("1", 300, 200)", ""},
        {"SelectCustomPic album", none([s] { s->SelectCustomPic(false, 300, 200); }), "selectCustomImage",
         "(Ljava/lang/String;II)V", R"("2", 300, 200)", ""},
        {"GetSafeArea", [s] { return s->GetSafeArea(); }, nullptr, "", "", ""},
        {"JumpNorvWeb", none([s] { s->JumpNorvWeb("info"); }), "jumpNorvWeb", S1, R"("info")", ""},
        {"JumpStore", none([s] { s->JumpStore("com.zk.game"); }), "jumpGooglePlayStore", S1, R"("com.zk.game")", ""},
        {"Share", none([s] { s->Share("facebook", 1, "/p.png", "look"); }), "share",
         "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)V", R"("facebook", 1, "/p.png", "look")", ""},
        {"GetDeviceMemInfos", [s] { return s->GetDeviceMemInfos(); }, "getDeviceMemoryInfo", TEXT, "", "mem"},
        {"ShowToast", none([s] { s->ShowToast("hi"); }), "showToast", S1, R"("hi")", ""},
        {"IsEmulator", [s] { return B(s->IsEmulator()); }, "checkEmulator", "()Z", "", "true"},
        {"GetGrayControl", none([s] { s->GetGrayControl(); }), "getControl", "()V", "", ""},
        {"LoadFBFriendsData", none([s] { s->LoadFBFriendsData(); }), "loadFriends", "()V", "", ""},
        {"ShareToFacebook", none([s] { s->ShareToFacebook("link"); }), "shareInviteLink", S1, R"("link")", ""},
        {"SelectPic", none([s] { s->SelectPic("1", 64, 32); }), "norvSelectImg", "(Ljava/lang/String;II)V",
         R"("1", 64, 32)", ""},
        {"InitVideoAds", none([s] { s->InitVideoAds("ads", true, false); }), "initVideoAds", "(Ljava/lang/String;ZZ)V",
         R"("ads", true, false)", ""},
    };
}

// Uses the player from SetUp, with the activity present, so the getters return the values that
// Start placed in the host.
TEST_F(SdkFixture, EveryFacadeOperationMakesItsJavaCall) {
    Check(FacadeRows());
}

// Calls the two lower layers directly for operations or argument values that the facade table does
// not contain.
TEST_F(SdkFixture, OperationsOfTheImpAndAndroidLayersAloneMakeTheirJavaCalls) {
    NorvaneSDKImp* imp = NorvaneSDKImp::getInstance();
    // This pointer stays good through Check, which asks for the instance again but does not reset
    // it; a Start in between would invalidate it.
    NorvaneSupportAndroid* android = NorvaneSupportAndroid::getInstance();
    auto none = [](auto f) {
        return [f] {
            f();
            return std::string();
        };
    };
    // Argument order is part of what is checked: iptCoinsPay passes the product last, while pay
    // and bazaarPay pass the good first. setProtocolState alternates true and false so that
    // swapping two neighbouring flags changes the text.
    Check({
        {"setDebug", none([imp] { imp->setDebug(false); }), "requestDebug", "(Z)V", "false", ""},
        {"needShowLoginLoading", none([imp] { imp->needShowLoginLoading(true); }), "needShowLoginLoading", "(Z)V",
         "true", ""},
        {"copyData", [imp] { return B(imp->copyData("txt")); }, "copy", "(Ljava/lang/String;)Z", R"("txt")", "true"},
        {"iptCoinsPay", none([imp] { imp->iptCoinsPay("order", "server", "role", "product"); }), "iptCoinsPay", S4,
         R"("order", "server", "role", "product")", ""},
        {"openQuesitonWeb", none([imp] { imp->openQuesitonWeb(); }), nullptr, "", "", ""},
        {"Imp GetSafeArea", [imp] { return imp->GetSafeArea(); }, nullptr, "", "", ""},
        {"bind", none([android] { android->bind("google"); }), "requestBind", S1, R"("google")", ""},
        {"unbind", none([android] { android->unbind("google"); }), "requestUnBind", S1, R"("google")", ""},
        {"isBind", [android] { return B(android->isBind("google")); }, "requestIsBind", "(Ljava/lang/String;)Z",
         R"("google")", "true"},
        {"pay", none([android] { android->pay("good", "order", "server", "role"); }), "requestPay", S4,
         R"("good", "order", "server", "role")", ""},
        {"bazaarPay", none([android] { android->bazaarPay("good", "order", "server", "role"); }), "requestBaZaarPay",
         S4, R"("good", "order", "server", "role")", ""},
        {"loadHwSubscribeDetail", none([android] { android->loadHwSubscribeDetail("ids"); }), "requestHwSubsDetails",
         S1, R"("ids")", ""},
        {"openSubsCenter", none([android] { android->openSubsCenter("good"); }), "openSubsCenter", S1, R"("good")", ""},
        {"getUserId", [android] { return android->getUserId(); }, "getUserId", TEXT, "", "u-1"},
        {"getSDKVersion", [android] { return android->getSDKVersion(); }, "getSDKVersion", TEXT, "", "9.9"},
        {"getDeviceManuf", [android] { return android->getDeviceManuf(); }, "requestDeviceManuf", TEXT, "", "M"},
        {"getDeviceModel", [android] { return android->getDeviceModel(); }, "requestDeviceModel", TEXT, "", "X"},
        {"trackEvent", none([android] { android->trackEvent("e", "k", "v"); }), "trackEvent", S3, R"("e", "k", "v")",
         ""},
        {"ISSupportASTC", none([android] { android->ISSupportASTC(true); }), "supportASTC", "(Z)V", "true", ""},
        {"StartAuthRealName", none([android] { android->StartAuthRealName("url"); }), "startAuthRealName", S1,
         R"("url")", ""},
        {"deleteAccount", none([android] { android->deleteAccount(); }), "deleteAccount", "()V", "", ""},
        {"QRCodeScan", none([android] { android->QRCodeScan(5, "role", "name"); }), "qrCodeScan",
         "(ILjava/lang/String;Ljava/lang/String;)V", R"(5, "role", "name")", ""},
        {"showAlbumPermissonDialog", none([android] { android->showAlbumPermissonDialog(); }), "showPermissonDialog",
         "()V", "", ""},
        {"setProtocolState", none([android] { android->setProtocolState(true, false, true, false); }),
         "setProtocolState", "(ZZZZ)V", "true, false, true, false", ""},
    });
}

// Reuses the facade table but ignores its Java columns: off Android only the neutral results
// count, and no call may be recorded.
TEST_F(SdkFixture, OffAndroidEveryOperationDoesNothing) {
    // Replaces the Android player that SetUp has already built.
    Start(Engine::RuntimePlatform::IPhonePlayer);
    TestListener* listener = MakeListener();
    // Registration is included so that the check for no Java calls at the end covers it too.
    NorvaneSDK::GetInstance()->SetListener(listener);
    for (const auto& row : FacadeRows()) {
        SCOPED_TRACE(row.op);
        std::string result = row.result;
        // Flags turn into "false" and all other results into empty text: IsReady goes from "true"
        // to "false", GetAdId from "ad-1" to "". The || binds tighter than the ?:, so both
        // comparisons form the condition.
        EXPECT_EQ(row.call(), result == "true" || result == "false" ? "false" : "");
    }
    // Nothing clears the record during the loop, so one check here covers the registration and all
    // rows.
    EXPECT_TRUE(Java().Calls().empty());
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

// Registers the same listener twice to show both what is sent and that the activity is looked up
// once.
TEST_F(SdkFixture, SetListenerSendsTheListenersObjectName) {
    TestListener* listener = MakeListener("SDKListener");
    NorvaneSDK::GetInstance()->SetListener(listener);
    // The first use of the Android layer reads the host activity; later ones do not read it again.
    NorvaneSDK::GetInstance()->SetListener(listener);
    auto calls = Java().Calls();
    // One read of the activity field plus one call for each registration; a second read would make
    // it four.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].ToString(), "static com.zk.engine.EnginePlayer.currentActivity Ljava/lang/Object;");
    EXPECT_EQ(calls[1].member, "setListenerObjectName");
    EXPECT_EQ(calls[1].signature, "(Ljava/lang/String;)V");
    EXPECT_EQ(calls[1].ArgsText(), R"("SDKListener")");
    EXPECT_EQ(calls[2].member, "setListenerObjectName");
    // Confirms that the host side stored the name, not just that a call was made.
    EXPECT_EQ(Java().Host().Sdk().ListenerObjectName(), "SDKListener");
    EXPECT_TRUE(log.Contains(LogType::Log, "SDKListener"));
}

// A destroyed component must count as missing just like a null pointer.
TEST_F(SdkFixture, SetListenerWithoutAListenerSendsNothing) {
    TestListener* listener = MakeListener();
    // The local pointer keeps its address after this, so comparing that address with nullptr would
    // not reveal that the component is gone.
    Engine::Object::DestroyImmediate(listener);
    for (NorvaneSDKListener* missing :
         {static_cast<NorvaneSDKListener*>(nullptr), static_cast<NorvaneSDKListener*>(listener)}) {
        // Each pass expects a list of exactly one error, so the first pass must not leave its
        // message for the second.
        log.Clear();
        NorvaneSDK::GetInstance()->SetListener(missing);
        EXPECT_EQ(log.Messages(LogType::Error),
                  std::vector<std::string>{"set NorvaneSDKListener error, listener is null"});
        // The name is normally logged on registration; its absence shows that the listener was
        // rejected before its name was used.
        EXPECT_EQ(log.Count(LogType::Log), 0u);
    }
    EXPECT_TRUE(Java().CallsTo("setListenerObjectName").empty());
}

TEST_F(SdkFixture, SetListenerWithoutAHostActivityLogsTheNameThenTheError) {
    // The platform is still Android, so the Java path is taken and fails only for lack of an
    // activity.
    Start(Engine::RuntimePlatform::Android, /*activity=*/false);
    TestListener* listener = MakeListener("SDKListener");
    // Drops whatever starting the player and creating the listener logged, so the count of two
    // belongs to SetListener alone.
    log.Clear();
    NorvaneSDK::GetInstance()->SetListener(listener);
    // Entries keeps messages of different types in one sequence, which the order check needs;
    // Messages filters by a single type.
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, LogType::Log);
    EXPECT_NE(entries[0].message.find("SDKListener"), std::string::npos);
    EXPECT_EQ(entries[1].type, LogType::Error);
    EXPECT_EQ(entries[1].message, "setListener error, current activity is null");
    EXPECT_TRUE(Java().CallsTo("setListenerObjectName").empty());
    // Every other operation passes the missing activity on to its caller.
    EXPECT_THROW(NorvaneSDK::GetInstance()->Login("en", NorvaneSDK::TOURIST, NorvaneSDK::LOGIN),
                 Engine::NullReferenceException);
}

// Follows answers from request to listener: a success, a delayed failure, an unknown event, and an
// answer whose receiver no longer exists.
TEST_F(SdkFixture, AnswersOfTheSdkReachNorvNativeBackAsJsonText) {
    TestListener* listener = MakeListener("SDKListener");
    auto& sdk = *NorvaneSDK::GetInstance();
    sdk.SetListener(listener);
    sdk.Login("en", NorvaneSDK::TOURIST, NorvaneSDK::LOGIN);
    // The answer must not arrive inside the Login call itself; it waits for the next frame.
    EXPECT_TRUE(listener->results.empty());
    player->RunFrame(0.016);
    ASSERT_EQ(listener->results.size(), 1u);
    auto login = nlohmann::json::parse(listener->results[0]);
    EXPECT_EQ(login["event_name"], NorvEvent::LOGINSUCCESS);
    // The code is a JSON string, not a number, so comparing it with the integer 20000 would fail.
    EXPECT_EQ(login["code"], "20000");
    EXPECT_EQ(login["data"]["account_id"], "10001");
    EXPECT_TRUE(login.contains("message"));

    // A failure a frame later than usual.
    Java().Host().Sdk().SetOutcome("requestPay", Engine::JavaSdkOutcome::Failure, 1);
    // With the extra delay of 1 set above, the first frame delivers nothing and the second brings
    // the failure, so the count goes 1, 1, 2.
    sdk.Pay("good", "order", "server", "role");
    player->RunFrame(0.016);
    EXPECT_EQ(listener->results.size(), 1u);
    player->RunFrame(0.016);
    ASSERT_EQ(listener->results.size(), 2u);
    auto pay = nlohmann::json::parse(listener->results[1]);
    // The event name and code distinguish the failure, which arrives through the same
    // NorvNativeBack as a success.
    EXPECT_EQ(pay["event_name"], NorvEvent::PAYFAILED);
    EXPECT_EQ(pay["code"], "40000");

    // A record with an event name of nobody's list reaches the listener unchanged.
    Engine::JavaSdkRecord unknown;
    // Any name outside the known events would do; it shows that delivery does not depend on
    // recognising the event.
    unknown.eventName = "somethingNew";
    unknown.extra = {{"extra", 1}};
    // Sends the record from the host without a preceding request; it too is delivered by the next
    // frame.
    Java().Host().Sdk().Send(unknown);
    player->RunFrame(0.016);
    ASSERT_EQ(listener->results.size(), 3u);
    // Compares the raw text instead of parsed fields, so dropping, adding or reformatting anything
    // on the way would fail.
    EXPECT_EQ(listener->results[2], unknown.ToJson());

    // Once the listener's object is gone, answers are an engine error and nothing more.
    Engine::Object::Destroy(listener->GetSceneObject());
    // Gives the requested destruction a frame to take effect before the next answer is due. From
    // here on the listener pointer must not be used, which is why the check below reads the log
    // and not its results.
    player->RunFrame(0.016);
    // Serves only to produce an answer; the host still holds the name registered earlier.
    sdk.GetFireBaseToken();
    player->RunFrame(0.016);
    // The receiver is looked up by name at delivery time, so a vanished object becomes a logged
    // error and the frame still completes.
    EXPECT_TRUE(log.Contains(LogType::Error, "no active scene object named 'SDKListener'"));
}

}  // namespace
