// The Java bridge: classes, objects, calls and fields of the simulated host classes, the call log, failures that
// read like Java's, the package-asset helper, and delivery of texts to scene objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "Engine/Component.h"
#include "Engine/JavaBridge.h"
#include "Engine/JavaHost.h"
#include "Engine/JavaRuntime.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using namespace Engine;

namespace {

// Records every text delivered to it under "OnText", "OnAction" and "NorvNativeBack" ("Boom" throws).
class Receiver : public ScriptComponent, public IMessageReceiver {
public:
    // One delivered text, with the frame and thread it arrived on; the delivery tests compare
    // these to prove when and where a receiver runs.
    struct Got {
        std::string method, text;
        int frame;
        std::thread::id thread;
    };
    std::vector<Got> got;
    // Hook for running code inside the Update phase; left empty, Update does nothing.
    std::function<void()> onUpdate;
    void Update() override {
        if (onUpdate) onUpdate();
    }
    // Returning false means "not mine" and ends in a logged "has no receiver" error, while true
    // marks the text as handled. "Boom" throws before anything is recorded, so a failed delivery
    // leaves no entry in got.
    bool ReceiveMessage(const std::string& method, const std::string& text) override {
        if (method == "Boom") throw std::runtime_error("receiver failed");
        if (method != "OnText" && method != "OnAction" && method != "NorvNativeBack") return false;
        got.push_back({method, text, Time::FrameCount(), std::this_thread::get_id()});
        return true;
    }
};

// Gives each test a fresh Android player over its own temporary folder. The player is declared
// last and so is destroyed first, while the folder and the log capture still exist.
struct JavaFixture : ::testing::Test {
    ZKTest::TempDir dir;
    LogCapture log;
    std::unique_ptr<Player> player;

    void SetUp() override { Start(RuntimePlatform::Android); }

    void Start(RuntimePlatform platform) {
        // The old player is destroyed before its successor is built, so two are not alive at once
        // when a test calls Start again after SetUp.
        player.reset();
        auto c = ZKTest::ManualPlayerConfig(dir);
        c.platform = platform;
        // The asset helper serves this folder unless the host settings name another one.
        c.streamingAssetsPath = (dir / "package").string();
        player = std::make_unique<Player>(c);
    }
    JavaRuntime& Java() { return player->Java(); }
    // Reads the static field anew at each call, so it also works after a runtime reset. Each read
    // adds one record to the call log, which matters to tests that index Calls().
    JavaObject Activity() { return JavaClass(kJavaPlayerClass).GetStatic<JavaObject>(kJavaCurrentActivityField); }
    // The object's name is the address that texts are sent to.
    Receiver* MakeReceiver(const std::string& name) { return SceneObject::Create(name)->AddComponent<Receiver>(); }
};

TEST_F(JavaFixture, CallsMembersOfHostClassesAndRecordsEveryCall) {
    Java().Host().Settings().sdkInt = 30;
    Java().Host().Sdk().values.deviceId = "dev-7";
    JavaObject activity = Activity();
    ASSERT_FALSE(activity.IsNull());
    EXPECT_EQ(activity.ClassName(), kJavaActivityClass);
    EXPECT_EQ(activity.Call<std::string>("getDeviceID"), "dev-7");
    EXPECT_EQ(JavaClass("android.os.Build$VERSION").GetStatic<int>("SDK_INT"), 30);

    activity.Call("setScreenPaddingTop", 42);
    EXPECT_EQ(activity.Call<int>("getCurrentScreenTopPadding"), 42);
    activity.Call("saveScreenTopPadding");
    EXPECT_EQ(Java().Host().SavedScreenTopPadding(), 42);

    // Objects answered by calls and fields, chained.
    JavaObject locale =
        activity.Call<JavaObject>("getResources").Call<JavaObject>("getConfiguration").Get<JavaObject>("locale");
    EXPECT_EQ(locale.Call<std::string>("getCountry"), "US");
    // The explicit int64_t picks the long signature (J)V; a plain 250 would be looked up as (I)V,
    // since argument types are matched exactly.
    activity.Call<JavaObject>("getSystemService", "vibrator").Call("vibrate", int64_t{250});
    EXPECT_EQ(Java().Host().Vibrations(), std::vector<int64_t>{250});
    // An unknown service answers with a null object instead of throwing.
    EXPECT_TRUE(activity.Call<JavaObject>("getSystemService", "camera").IsNull());

    // The log keeps call order: 0 is the field read in Activity(), 1 is getDeviceID, 2 is SDK_INT.
    // IsNull, ClassName and the making of a JavaClass add no records, or these indexes would
    // shift.
    auto calls = Java().Calls();
    ASSERT_GE(calls.size(), 3u);
    // The signature shows the type that was asked for: a field read as JavaObject is logged as
    // java.lang.Object, not as the activity's own class.
    EXPECT_EQ(calls[0].ToString(), "static com.zk.engine.EnginePlayer.currentActivity Ljava/lang/Object;");
    const JavaCallRecord& id = calls[1];
    EXPECT_EQ(id.kind, JavaCallKind::Method);
    EXPECT_EQ(id.className, kJavaActivityClass);
    EXPECT_EQ(id.objectId, activity.Instance()->Id());
    EXPECT_FALSE(id.isStatic);
    EXPECT_EQ(id.member, "getDeviceID");
    EXPECT_EQ(id.signature, "()Ljava/lang/String;");
    EXPECT_EQ(id.result, JavaType::String);
    EXPECT_EQ(calls[2].ToString(), "static android.os.Build$VERSION.SDK_INT I");
    auto vibrate = Java().CallsTo("vibrate");
    ASSERT_EQ(vibrate.size(), 1u);
    // Longs carry an L suffix in the argument text, which tells 250L from an int 250.
    EXPECT_EQ(vibrate[0].ArgsText(), "250L");
    EXPECT_EQ(vibrate[0].signature, "(J)V");
    Java().ClearCalls();
    EXPECT_TRUE(Java().Calls().empty());
}

TEST_F(JavaFixture, TheSdkGivesEachInstallationItsOwnDeviceIdForEveryLaunch) {
    auto deviceId = [&] { return Activity().Call<std::string>("getDeviceID"); };
    const std::string first = deviceId();
    EXPECT_EQ(first.size(), 32u) << first;
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_EQ(ZKTest::ReadFile(dir / "persistent" / JavaSdkSimulator::kDeviceIdFile), first);
    EXPECT_EQ(deviceId(), first);
    Start(RuntimePlatform::Android);  // the next launch of the same installation
    EXPECT_EQ(deviceId(), first);

    // Another installation has its own; a file that holds no id is replaced.
    ZKTest::TempDir other;
    player.reset();
    auto c = ZKTest::ManualPlayerConfig(other);
    player = std::make_unique<Player>(c);
    const std::string second = deviceId();
    EXPECT_NE(second, first);
    player.reset();
    other.Write("persistent/" + std::string(JavaSdkSimulator::kDeviceIdFile), "not an id");
    player = std::make_unique<Player>(c);
    const std::string third = deviceId();
    EXPECT_EQ(third.size(), 32u);
    EXPECT_NE(third, "not an id");
    EXPECT_EQ(ZKTest::ReadFile(other / "persistent" / JavaSdkSimulator::kDeviceIdFile), third);
}

TEST_F(JavaFixture, MissingMembersAndWrongArgumentKindsFailLikeJava) {
    JavaObject activity = Activity();
    const std::string inActivity = " in class Lcom/zk/engine/EngineActivity;";
    struct Case {
        const char* what;
        std::function<void()> call;
        // Compared in full with what(). The signature inside is built from the C++ argument types
        // and the wanted result: Call("noSuch", 1) gives (I)V, and Call<int>("getDeviceID") gives
        // ()I. No conversion is tried, so a long does not fit an int parameter and an int does not
        // fit a boolean.
        std::string message;
    } cases[] = {
        {"missing method", [&] { activity.Call("noSuch", 1); },
         "java.lang.NoSuchMethodError: no non-static method with name='noSuch' signature='(I)V'" + inActivity},
        {"too few arguments", [&] { activity.Call("requestLogin", "en", "tourist"); },
         "java.lang.NoSuchMethodError: no non-static method with name='requestLogin' "
         "signature='(Ljava/lang/String;Ljava/lang/String;)V'" +
             inActivity},
        {"long for int", [&] { activity.Call("requestLogin", "en", "tourist", int64_t{3}); },
         "java.lang.NoSuchMethodError: no non-static method with name='requestLogin' "
         "signature='(Ljava/lang/String;Ljava/lang/String;J)V'" +
             inActivity},
        {"int for boolean", [&] { activity.Call("requestDebug", 1); },
         "java.lang.NoSuchMethodError: no non-static method with name='requestDebug' signature='(I)V'" + inActivity},
        {"wrong result kind", [&] { (void)activity.Call<int>("getDeviceID"); },
         "java.lang.NoSuchMethodError: no non-static method with name='getDeviceID' signature='()I'" + inActivity},
        {"static method on an object", [&] { activity.Call("isAssetExists", "x"); },
         "java.lang.NoSuchMethodError: no non-static method with name='isAssetExists' "
         "signature='(Ljava/lang/String;)V'" +
             inActivity},
        {"instance method as static", [&] { JavaClass(kJavaActivityClass).CallStatic("showToast", "x"); },
         "java.lang.NoSuchMethodError: no static method with name='showToast' signature='(Ljava/lang/String;)V' in "
         "class Lcom/zk/engine/EngineActivity;"},
        {"field of another kind", [&] { (void)JavaClass("android.os.Build$VERSION").GetStatic<bool>("SDK_INT"); },
         "java.lang.NoSuchFieldError: no \"Z\" static field \"SDK_INT\" in class \"Landroid/os/Build$VERSION;\" or its "
         "superclasses"},
        {"unknown class", [&] { JavaClass("com.nope.Missing"); }, "java.lang.ClassNotFoundException: com.nope.Missing"},
        {"unknown class for an object", [&] { JavaObject("com.nope.Missing"); },
         "java.lang.ClassNotFoundException: com.nope.Missing"},
        {"missing constructor", [&] { JavaObject("com.zk.notification.NotificationAction", 5); },
         "java.lang.NoSuchMethodError: no non-static method with name='<init>' signature='(I)V' in class "
         "Lcom/zk/notification/NotificationAction;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const JavaException& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // Failed look-ups are in the log too, with their error.
    auto failed = Java().CallsTo("requestLogin");
    // Two table cases called requestLogin, first with two arguments and then with a long as the
    // third; failed[1] is the latter, hence the 3L below.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_NE(failed[1].error.find("NoSuchMethodError"), std::string::npos);
    EXPECT_EQ(failed[1].ArgsText(), "\"en\", \"tourist\", 3L");

    // A default-made JavaObject is null, and calling on it raises a different exception type from
    // a failed look-up.
    EXPECT_THROW(JavaObject().Call("anything"), NullReferenceException);
    // Handles of a runtime that was reset fail instead of reaching the old host.
    Java().Reset();
    // This handle was taken before the reset. The fresh Activity() below works, so the failure
    // belongs to the old handle and not to the runtime.
    EXPECT_THROW(activity.Call<std::string>("getDeviceID"), JavaException);
    EXPECT_FALSE(Activity().IsNull());
}

TEST_F(JavaFixture, NoJavaOffAndroid) {
    // Replaces the Android player that SetUp made.
    Start(RuntimePlatform::IPhonePlayer);
    // The braces matter: JavaClass(kJavaPlayerClass) as a statement would declare a variable of
    // that name instead of making an object from it. The next line passes a string literal and can
    // use parentheses.
    EXPECT_THROW(JavaClass{kJavaPlayerClass}, JavaException);
    EXPECT_THROW(JavaObject("com.zk.notification.NotificationAction"), JavaException);
}

TEST_F(JavaFixture, HostActivityCanBeAbsent) {
    Java().Host().Settings().activityPresent = false;
    // An absent activity reads as a null object; the field look-up itself still succeeds.
    EXPECT_TRUE(Activity().IsNull());
}

TEST_F(JavaFixture, NotificationPluginTakesLongsLongArraysAndActionObjectsAndDeliversPickedActions) {
    Receiver* handler = MakeReceiver("Notifier");
    JavaObject action("com.zk.notification.NotificationAction");
    action.Call("setIdentifier", "open");
    action.Call("setForeground", true);
    // Receiver object and handler method name where a picked action is delivered; the identifier
    // set above becomes the text.
    action.Call("setReceiverObject", "Notifier");
    action.Call("setHandlerMethod", "OnAction");
    JavaClass manager("com.zk.notification.NotificationManager");
    // The first argument, 7, is the id that the pending list, the pick and the cancel below all
    // use.
    manager.CallStatic("SetNotification", 7, int64_t{5000}, "title", "message", "sub", "img", "", 1, "ding", 0, 1,
                       "big", "min", 0xFF8000, "com.zk.game", "default", action);
    manager.CallStatic("CreateChannel", "default", "Default", "desc", 4, "ding", 1, 0xFF8000, 1,
                       std::vector<int64_t>{100, 200}, "com.zk.game");
    // An image name the host does not know gives 0, not an exception.
    EXPECT_EQ(manager.CallStatic<int>("GetImgId", "icon"), 0);

    auto channel = Java().CallsTo("CreateChannel");
    ASSERT_EQ(channel.size(), 1u);
    // A vector of int64_t travels as a long array, written [J.
    EXPECT_EQ(channel[0].signature,
              "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;III[JLjava/lang/String;)V");
    // Colours are plain ints, so 0xFF8000 is logged in decimal as 16744448.
    EXPECT_EQ(channel[0].ArgsText(),
              "\"default\", \"Default\", \"desc\", 4, \"ding\", 1, 16744448, 1, [100L, 200L], \"com.zk.game\"");
    // An object argument enters the signature under its own class, so the action is not passed as
    // a plain java.lang.Object.
    EXPECT_NE(Java().CallsTo("SetNotification")[0].signature.find("Lcom/zk/notification/NotificationAction;)V"),
              std::string::npos);

    ASSERT_EQ(Java().Host().PendingNotifications().count(7), 1u);
    EXPECT_TRUE(Java().Host().PendingNotifications().at(7).action->foreground);
    // Picking only queues the text; the handler receives it during the RunFrame that follows.
    EXPECT_TRUE(Java().Host().PickNotificationAction(7));
    player->RunFrame(0.016);
    ASSERT_EQ(handler->got.size(), 1u);
    EXPECT_EQ(handler->got[0].method, "OnAction");
    EXPECT_EQ(handler->got[0].text, "open");
    manager.CallStatic("CancelPendingNotification", 7);
    // The cancel removed the notification, so there is nothing left to pick and the answer is
    // false.
    EXPECT_FALSE(Java().Host().PickNotificationAction(7));
}

TEST_F(JavaFixture, NotchLibraryTurnsReadyAfterTheConfiguredReads) {
    JavaHostSettings settings;
    settings.notchReadyAfterReads = 2;
    settings.notchRectsJson = R"([{"left":0,"right":1080,"top":0,"bottom":96}])";
    // The reset comes before any handle is taken, because it would make earlier ones fail.
    Java().Reset(settings);
    JavaObject manager = JavaClass("com.zk.notch.NotchScreenManager").CallStatic<JavaObject>("getInstance");
    EXPECT_FALSE(manager.Get<bool>("InitFlag"));  // before Init
    manager.Call("Init", Activity());
    EXPECT_EQ(Java().CallsTo("Init")[0].signature, "(Lcom/zk/engine/EngineActivity;)V");
    // Counting starts with Init. With a setting of 2, the next two reads are false and the third
    // is true; had the read before Init counted, the second one here would already be true.
    EXPECT_FALSE(manager.Get<bool>("InitFlag"));
    EXPECT_FALSE(manager.Get<bool>("InitFlag"));
    EXPECT_TRUE(manager.Get<bool>("InitFlag"));
    EXPECT_EQ(manager.Call<std::string>("GetNotchRects"), settings.notchRectsJson);
    // The parameter takes an activity object, so a string finds no matching method.
    EXPECT_THROW(manager.Call("Init", "not an activity"), JavaException);
}

// ---- the package-asset helper ------------------------------------------------------------------------------------

TEST_F(JavaFixture, AssetHelperServesThePackageFolder) {
    dir.Write("package/config/stage.txt", "release");
    // The length is given because the data holds a zero byte: built from the literal alone, the
    // string would end after "a".
    dir.Write("package/bin/blob", std::string("a\0b\xff", 4));
    JavaClass helper("com.zk.engine.AssetHelper");
    EXPECT_TRUE(helper.CallStatic<bool>("isAssetExists", "config/stage.txt"));
    EXPECT_EQ(helper.CallStatic<std::string>("getAssetString", "config/stage.txt"), "release");
    EXPECT_EQ(helper.CallStatic<std::vector<uint8_t>>("getAssetBytes", "bin/blob"),
              (std::vector<uint8_t>{'a', 0, 'b', 0xff}));
    // A leading "./" and a doubled slash are tidied away before the look-up.
    EXPECT_TRUE(helper.CallStatic<bool>("isAssetExists", "./config//stage.txt"));

    // Missing files, folders: false and null.
    EXPECT_FALSE(helper.CallStatic<bool>("isAssetExists", "config/missing.txt"));
    EXPECT_FALSE(helper.CallStatic<bool>("isAssetExists", "config"));
    // Asking for an optional keeps Java's null apart from an empty text. The plain std::string
    // request below turns null into "", so there a missing file looks like an empty one.
    EXPECT_EQ(helper.CallStatic<std::optional<std::string>>("getAssetString", "config/missing.txt"), std::nullopt);
    EXPECT_EQ(helper.CallStatic<std::optional<std::vector<uint8_t>>>("getAssetBytes", "config"), std::nullopt);
    EXPECT_EQ(helper.CallStatic<std::string>("getAssetString", "config/missing.txt"), "");

    // The folder can be a setting of its own.
    JavaHostSettings settings;
    // The setting takes the place of the package folder and is not searched in addition to it:
    // config/stage.txt is no longer found afterwards.
    settings.assetFolder = (dir / "other").string();
    dir.Write("other/only-here.txt", "x");
    Java().Reset(settings);
    JavaClass other("com.zk.engine.AssetHelper");
    EXPECT_TRUE(other.CallStatic<bool>("isAssetExists", "only-here.txt"));
    EXPECT_FALSE(other.CallStatic<bool>("isAssetExists", "config/stage.txt"));
}

TEST_F(JavaFixture, AssetHelperRefusesNamesThatLeaveThePackage) {
    dir.Write("package/config/stage.txt", "release");
    // This file really exists, so a false below means the name was refused and not that nothing
    // was there.
    dir.Write("outside.txt", "secret");
    std::error_code ec;
    // The link sits inside the package but points at its parent, so "link/outside.txt" has no ".."
    // and still leads out. Catching it takes a check of the resolved path, not only of the name.
    std::filesystem::create_directory_symlink(dir.Path(), dir / "package/link", ec);
    ASSERT_FALSE(ec) << ec.message();
    JavaClass helper("com.zk.engine.AssetHelper");
    // Kept in a variable that outlives the loop, because the list below holds only the pointer
    // from c_str(); that keeps its elements all of type const char*.
    const std::string absolute = (dir / "outside.txt").string();
    // ".." is refused even where it would come back inside, as the package's own asset names never use it.
    for (const std::string name :
         {"../outside.txt", "/etc/passwd", "config/../../outside.txt", "..\\outside.txt", absolute.c_str(),
          "link/outside.txt", "", "..", "C:/x", "config/../config/stage.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(helper.CallStatic<bool>("isAssetExists", name));
        EXPECT_EQ(helper.CallStatic<std::optional<std::string>>("getAssetString", name), std::nullopt);
        EXPECT_EQ(helper.CallStatic<std::optional<std::vector<uint8_t>>>("getAssetBytes", name), std::nullopt);
    }
    // An ordinary name still works, so the refusals above were not caused by an unreadable
    // package.
    EXPECT_TRUE(helper.CallStatic<bool>("isAssetExists", "config/stage.txt"));
}

// ---- delivery of texts to scene objects --------------------------------------------------------------------------

TEST_F(JavaFixture, DeliveryReachesTheNamedObjectAtTheNextFrameInOrder) {
    Receiver* r = MakeReceiver("Listener");
    player->RunFrame(0.016);  // frame 1
    SendMessageToSceneObject("Listener", "OnText", "first");
    SendMessageToSceneObject("Listener", "OnText", "second");
    EXPECT_TRUE(r->got.empty());  // never within the call
    // Both texts wait in the runtime's queue until a frame runs.
    EXPECT_EQ(Java().PendingMessageCount(), 2u);
    player->RunFrame(0.016);
    ASSERT_EQ(r->got.size(), 2u);
    EXPECT_EQ(r->got[0].text, "first");
    EXPECT_EQ(r->got[1].text, "second");
    EXPECT_EQ(r->got[0].frame, 2);

    // Sent during an Update: not in the same frame's task phase, at the next one.
    r->got.clear();
    r->onUpdate = [&] {
        // Limited to frame 3, so the hook sends one text and stays quiet in later frames.
        if (Time::FrameCount() == 3) SendMessageToSceneObject("Listener", "OnText", "from update");
    };
    // This is frame 3. Its deliveries are already over when Update runs, so the text sent there
    // waits for frame 4.
    player->RunFrame(0.016);
    EXPECT_TRUE(r->got.empty());
    player->RunFrame(0.016);
    ASSERT_EQ(r->got.size(), 1u);
    EXPECT_EQ(r->got[0].frame, 4);

    // Later by a number of frames.
    r->got.clear();
    // The delay counts on top of the usual wait for the next frame. Frame 4 has just run, so a
    // delay of 0 would arrive in frame 5 and a delay of 2 arrives in frame 7.
    Java().DeliverMessage("Listener", "OnText", "late", 2);
    // Frames 5 and 6 pass without a delivery.
    player->RunFrames(2);
    EXPECT_TRUE(r->got.empty());
    player->RunFrame(0.016);
    ASSERT_EQ(r->got.size(), 1u);
    EXPECT_EQ(r->got[0].frame, 7);
}

TEST_F(JavaFixture, DeliveryFromAnotherThreadRunsOnTheMainThread) {
    Receiver* r = MakeReceiver("Listener");
    std::thread sender([] { SendMessageToSceneObject("Listener", "OnText", "from a worker"); });
    // Joining first guarantees that the text is queued before the frame starts; otherwise the
    // check would depend on timing.
    sender.join();
    player->RunFrame(0.016);
    ASSERT_EQ(r->got.size(), 1u);
    EXPECT_EQ(r->got[0].text, "from a worker");
    // The test's own thread drives RunFrame, so the receiver must have run here and not on the
    // sender's thread.
    EXPECT_EQ(r->got[0].thread, std::this_thread::get_id());
}

TEST_F(JavaFixture, UndeliverableTextsAreLoggedErrors) {
    Receiver* r = MakeReceiver("Listener");
    auto hidden = SceneObject::Create("Hidden");
    // The hidden object does have a fitting receiver, so its error comes from being inactive
    // alone; it reads the same as for a name that does not exist.
    hidden->AddComponent<Receiver>();
    hidden->SetActive(false);
    SendMessageToSceneObject("Nobody", "OnText", "x");
    SendMessageToSceneObject("Listener", "NoSuchMethod", "x");
    SendMessageToSceneObject("Hidden", "OnText", "x");
    SendMessageToSceneObject("Listener", "Boom", "x");
    SendMessageToSceneObject("Listener", "OnText", "still delivered");
    // One frame works through all five texts. Neither an undeliverable text nor a throwing
    // receiver stops the ones queued behind it.
    player->RunFrame(0.016);
    EXPECT_TRUE(log.Contains(LogType::Error, "no active scene object named 'Nobody'"));
    EXPECT_TRUE(log.Contains(LogType::Error, "scene object 'Listener' has no receiver for 'NoSuchMethod'"));
    EXPECT_TRUE(log.Contains(LogType::Error, "no active scene object named 'Hidden'"));
    // What a receiver throws is logged as an Exception entry, while the failures to find a target
    // are logged as Error.
    EXPECT_TRUE(log.Contains(LogType::Exception, "receiver failed"));
    ASSERT_EQ(r->got.size(), 1u);
    EXPECT_EQ(r->got[0].text, "still delivered");
}

// ---- the simulated SDK's answers ----------------------------------------------------------------------------------

TEST_F(JavaFixture, SimulatedSdkAnswersAsConfigured) {
    Receiver* r = MakeReceiver("Listener");
    JavaObject activity = Activity();
    auto& sdk = Java().Host().Sdk();
    // Before a listener is named the SDK has nobody to answer.
    activity.Call("requestLogin", "en", "tourist", 3);
    // The call itself succeeds, but without a listener name no answer is sent.
    EXPECT_TRUE(sdk.SentTexts().empty());
    activity.Call("setListenerObjectName", "Listener");
    EXPECT_EQ(sdk.ListenerObjectName(), "Listener");

    struct Case {
        const char* method;
        JavaSdkOutcome outcome;
        std::function<void()> call;
        std::string event;
        // Held as JSON so that the type is compared too: most events carry the code as the string
        // "20000", the video-ads result as the number 20000, and the two are not equal.
        nlohmann::json code;
    } cases[] = {
        {"requestLogin", JavaSdkOutcome::Success, [&] { activity.Call("requestLogin", "en", "google", 3); },
         "onNorvLoginSuccess", "20000"},
        {"requestLogin", JavaSdkOutcome::Failure, [&] { activity.Call("requestLogin", "en", "google", 3); },
         "onNorvLoginFailed", "40000"},
        {"requestLogin", JavaSdkOutcome::Cancel, [&] { activity.Call("requestLogin", "en", "google", 3); },
         "onNorvCancelLogin", "20000"},
        {"thirdBusness", JavaSdkOutcome::Success, [&] { activity.Call("thirdBusness", 2, "google"); },
         "unbindNorvSuccess", "20000"},
        {"thirdBusness", JavaSdkOutcome::Cancel, [&] { activity.Call("thirdBusness", 1, "google"); },
         "onNorvBindCancel", "20000"},
        {"requestInit", JavaSdkOutcome::Cancel, [&] { activity.Call("requestInit", 1, 1, "en", "1.0", true); },
         "onInitFailed", "40000"},
        {"initVideoAds", JavaSdkOutcome::Success, [&] { activity.Call("initVideoAds", "id", true, false); },
         "norvVideoAdsInitResult", 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " -> " + c.event);
        // The outcome is set per SDK method before the call, since the call is what queues the
        // answer. The event also depends on arguments: thirdBusness with 2 reports an unbind, with
        // 1 a bind. requestInit answers Cancel with its failure event and code 40000.
        sdk.SetOutcome(c.method, c.outcome);
        r->got.clear();
        c.call();
        player->RunFrame(0.016);
        // Exactly one answer per call, arriving in the frame after it.
        ASSERT_EQ(r->got.size(), 1u);
        auto record = nlohmann::json::parse(r->got[0].text);
        EXPECT_EQ(record["event_name"], c.event);
        EXPECT_EQ(record["code"], c.code);
        EXPECT_TRUE(record.contains("message"));
        EXPECT_TRUE(record.contains("data"));
    }

    // Silent, delayed and custom answers.
    r->got.clear();
    sdk.SetOutcome("requestPay", JavaSdkOutcome::Silent);
    activity.Call("requestPay", "g", "o", "s", "r");
    // The 3 delays the answer by three frames beyond the next one: the custom answer comes in the
    // first RunFrame below, the token only in the fourth.
    sdk.SetOutcome("getFireBaseToken", JavaSdkOutcome::Success, 3);
    activity.Call("getFireBaseToken");
    JavaSdkRecord custom;
    custom.eventName = "OnStorefrontInfoResult";
    custom.extra = {{"countryCode", "DE"}};
    // Replaces the method's answers with the given records. Members of extra land at the top level
    // of the JSON, beside event_name, and not under data.
    sdk.SetAnswers("getControl", {custom});
    activity.Call("getControl");
    player->RunFrame(0.016);
    // Only the custom answer is here: the silent payment sends nothing, and the token is still
    // waiting.
    ASSERT_EQ(r->got.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(r->got[0].text)["countryCode"], "DE");
    player->RunFrames(2);
    EXPECT_EQ(r->got.size(), 1u);
    player->RunFrame(0.016);
    ASSERT_EQ(r->got.size(), 2u);
    auto token = nlohmann::json::parse(r->got[1].text);
    EXPECT_EQ(token["event_name"], "fireBaseToken");
    EXPECT_EQ(token["data"], "sim-push-token");
}

}  // namespace
