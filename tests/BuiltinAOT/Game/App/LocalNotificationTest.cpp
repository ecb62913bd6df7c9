// Local notifications: every call against the plugin's static method, its argument order and Java types, and the
// guards of the 32-bit millisecond values and the required action.
#include <gtest/gtest.h>

#include <set>

#include "BuiltinAOT/Game/App/LocalNotification.h"
#include "Engine/SceneObject.h"
#include "SDK/GameSdkFixture.h"

using ZK::Game::LocalNotification;
using namespace std::chrono_literals;

namespace {

// Checks the Java calls that LocalNotification's static functions produce, using the simulated
// Java runtime of the shared fixture. A test calls one of the send, cancel or channel functions
// and then reads back the recorded call: its JNI signature, its arguments in order and, for
// accepted notifications, the host's map of pending ones. Recorded calls pile up until ClearCalls,
// so the tests clear them between steps wherever an exact count matters. The refusal tests also
// look at what did not happen, namely that no Java call and no pending entry is left behind.
constexpr const char* kManager = "com.zk.notification.NotificationManager";
const std::string S = "Ljava/lang/String;";
const std::string A = "Lcom/zk/notification/NotificationAction;";

struct Handler : Engine::ScriptComponent {};

struct LocalNotificationTest : ZKTest::GameSdkFixture {
    // The base set-up creates the player, so it runs first. Handler is registered before a test
    // adds it to a scene object.
    void SetUp() override {
        GameSdkFixture::SetUp();
        Engine::RegisterType<Handler>("Test.NotificationHandler").Base<Engine::ScriptComponent>();
    }
    // Returns the single recorded call of this member and checks its class, its static kind and
    // that it raised no error. The count covers the calls since the last ClearCalls, so clear
    // before expecting a second one. With no call an empty record comes back instead of an
    // out-of-range read, and the test goes on with failures noted.
    Engine::JavaCallRecord Only(const std::string& member) {
        auto calls = Java().CallsTo(member);
        EXPECT_EQ(calls.size(), 1u) << member;
        Engine::JavaCallRecord c = calls.empty() ? Engine::JavaCallRecord{} : calls[0];
        EXPECT_EQ(c.className, kManager);
        EXPECT_TRUE(c.isStatic);
        EXPECT_TRUE(c.error.empty()) << c.error;
        return c;
    }
};

TEST_F(LocalNotificationTest, EveryCallReachesThePluginWithItsArgumentsInOrder) {
    auto* handler = Engine::SceneObject::Create("Receiver")->AddComponent<Handler>();
    LocalNotification::Action action("open", "Open", handler);
    action.Icon = "ic";
    // Packed as red, green, blue: 255 * 65536 + 128 * 256 + 0 = 16744448. The alpha of 10 must
    // leave no trace in that number.
    const Engine::Color32 orange{255, 128, 0, 10};

    // The int64_t delay selects the form that takes an explicit id and milliseconds; a plain int
    // would mean seconds. The id given is also the return value.
    EXPECT_EQ(LocalNotification::SendNotification(7, int64_t{5000}, "T", "M", "sub", "img", orange, true, false, true,
                                                  "big", "min", "snd", "chan", &action),
              7);
    auto c = Only("SetNotification");
    EXPECT_EQ(c.signature, "(IJ" + S + S + S + S + S + "I" + S + "II" + S + S + "I" + S + S + A + ")V");
    EXPECT_EQ(c.args.size(), 17u);
    // Cutting at the last ", " drops the action object, which is checked through the pending entry
    // below. Booleans travel as 1 and 0.
    EXPECT_EQ(c.ArgsText().substr(0, c.ArgsText().rfind(", ")),
              R"(7, 5000L, "T", "M", "sub", "img", "", 1, "snd", 0, 1, "big", "min", 16744448, "com.zk.game", "chan")");
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "M"));

    auto& pending = Java().Host().PendingNotifications();
    // Stops the test here if the entry is missing, since at(7) would throw. The map is held by
    // reference, so later checks see its current content.
    ASSERT_EQ(pending.count(7), 1u);
    auto& a = *pending.at(7).action;
    EXPECT_EQ(a.identifier, "open");
    EXPECT_EQ(a.title, "Open");
    EXPECT_EQ(a.icon, "ic");
    EXPECT_TRUE(a.foreground);
    EXPECT_EQ(a.receiverObject, "Receiver");
    EXPECT_EQ(a.handlerMethod, "OnAction");
    std::vector<std::string> setters;
    // Keeps the recorded order, so the constructor, logged as "<init>", has to come before the
    // setters.
    for (const auto& call : Java().Calls())
        if (call.className == "com.zk.notification.NotificationAction") setters.push_back(call.member);
    EXPECT_EQ(setters, (std::vector<std::string>{"<init>", "setIdentifier", "setTitle", "setIcon", "setForeground",
                                                 "setReceiverObject", "setHandlerMethod"}));
    Java().ClearCalls();

    // Time spans: whole seconds; the timeout of this form is limited to 32-bit milliseconds.
    EXPECT_EQ(LocalNotification::SendRepeatingNotification(9, 2900ms, 60s, "T", "M", "", "", orange, false, true,
                                                           false, "", "", "", "chan", &action),
              9);
    c = Only("SetRepeatingNotification");
    EXPECT_EQ(c.signature, "(IJ" + S + S + S + S + S + "JI" + S + "II" + S + S + "I" + S + S + A + ")V");
    // 2900 ms is cut to 2 whole seconds, not rounded to 3, and sent as 2000.
    EXPECT_EQ(c.args[1].AsLong(), 2000);
    EXPECT_EQ(c.args[7].AsLong(), 60000);
    EXPECT_TRUE(pending.at(9).repeating);
    // The delay of the time-span form is computed in 64 bits and may pass the 32-bit range.
    LocalNotification::SendRepeatingNotification(10, std::chrono::hours(24 * 30), 1s, "T", "M", "", "", orange, false,
                                                 false, false, "", "", "", "chan", &action);
    // 30 days are 2592000000 ms, above the 32-bit maximum of 2147483647. Two calls are recorded by
    // now, hence back() and not Only.
    EXPECT_EQ(Java().CallsTo("SetRepeatingNotification").back().args[1].AsLong(), int64_t{30} * 24 * 3600 * 1000);
    Java().ClearCalls();

    LocalNotification::CancelNotification(9);
    EXPECT_EQ(Only("CancelPendingNotification").ArgsText(), "9");
    EXPECT_EQ(pending.count(9), 0u);
    // Concerns notifications already showing; id 7 must still be there for the pick at the end of
    // this test.
    LocalNotification::ClearNotifications();
    EXPECT_EQ(Only("ClearShowingNotifications").signature, "()V");
    LocalNotification::OpenPanelCallback();
    EXPECT_EQ(Only("CallLuaFun").signature, "()V");
    EXPECT_EQ(LocalNotification::GetImgId("none"), 0);
    EXPECT_EQ(Only("GetImgId").signature, "(" + S + ")I");

    LocalNotification::CreateChannel("id", "name", "desc", {1, 2, 3, 4}, true, "snd", LocalNotification::Importance::High,
                                     false, {100, 200});
    c = Only("CreateChannel");
    EXPECT_EQ(c.signature, "(" + S + S + S + "I" + S + "III[J" + S + ")V");
    EXPECT_EQ(c.args[3].AsInt(), 4);
    EXPECT_EQ(c.args[5].AsInt(), 1);
    // Colour {1, 2, 3, 4} without its alpha of 4.
    EXPECT_EQ(c.args[6].AsInt(), 0x010203);
    EXPECT_EQ(c.args[7].AsInt(), 0);
    EXPECT_EQ(c.args[8].AsLongArray(), (std::vector<int64_t>{100, 200}));
    EXPECT_EQ(c.args[9].AsString(), "com.zk.game");

    EXPECT_TRUE(Java().Host().PickNotificationAction(7));  // the plugin can deliver the action to its receiver
}

TEST_F(LocalNotificationTest, SecondsBecomeMillisecondsAndValuesBeyond32BitsAreRefused) {
    LocalNotification::Action action("a", "A");
    EXPECT_EQ(action.ReceiverObject, "");  // no handler: no receiver
    std::set<int> ids;
    for (int i = 0; i < 50; ++i) {
        int id = LocalNotification::SendNotification(5, "T", "M", "", "", {}, false, false, false, "", "", "", "c",
                                                     &action);
        EXPECT_GE(id, 0);
        EXPECT_EQ(Java().CallsTo("SetNotification").back().args[0].AsInt(), id);
        EXPECT_EQ(Java().CallsTo("SetNotification").back().args[1].AsLong(), 5000);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 50u);  // one generator: no repeated ids in a burst
    Java().ClearCalls();

    // The largest whole second that fits: 2147483 * 1000 = 2147483000, while 2147484 * 1000 =
    // 2147484000 passes 2147483647.
    LocalNotification::SendNotification(2147483, "T", "M", "", "", {}, false, false, false, "", "", "", "c", &action);
    EXPECT_EQ(Java().CallsTo("SetNotification").back().args[1].AsLong(), 2147483000);
    EXPECT_THROW(LocalNotification::SendNotification(2147484, "T", "M", "", "", {}, false, false, false, "", "", "",
                                                     "c", &action),
                 std::out_of_range);
    // The delay of one second is fine here; the repeat interval is what gets refused.
    EXPECT_THROW(LocalNotification::SendRepeatingNotification(1, 1s, std::chrono::seconds(2147484), "T", "M", "", "",
                                                              {}, false, false, false, "", "", "", "c", &action),
                 std::out_of_range);
    // The range check must come before the Java call, so the one accepted notification is still
    // the sole record.
    EXPECT_EQ(Java().CallsTo("SetNotification").size(), 1u);
    EXPECT_TRUE(Java().CallsTo("SetRepeatingNotification").empty());
}

TEST_F(LocalNotificationTest, AMissingActionOrPluginIsAClearError) {
    EXPECT_EQ(ZKTest::MessageOf([] {
                  LocalNotification::SendNotification(1, int64_t{0}, "T", "msg", "", "", {}, false, false, false, "",
                                                      "", "", "c", nullptr);
              }),
              "LocalNotification: a notification needs an action");
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "msg"));  // the log line comes first
    EXPECT_THROW(LocalNotification::SendRepeatingNotification(1, int64_t{0}, int64_t{0}, "T", "M", "", "", {}, false,
                                                              false, false, "", "", "", "c", nullptr),
                 std::invalid_argument);
    EXPECT_TRUE(Java().Host().PendingNotifications().empty());

    // This class name is static state shared with other tests, so it is put back. EXPECT_THROW
    // lets the test continue, so the restoring line is reached even when the check fails.
    const std::string saved = LocalNotification::fullClassName;
    LocalNotification::fullClassName = "com.nowhere.Missing";
    EXPECT_THROW(LocalNotification::ClearNotifications(), Engine::JavaException);
    LocalNotification::fullClassName = saved;
    EXPECT_EQ(LocalNotification::ToInt({255, 128, 0, 10}), 16744448);
}

}  // namespace
