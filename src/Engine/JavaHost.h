#pragma once
// The simulated host classes that stand for the Android side on this machine, registered by class name in the
// player's JavaRuntime:
//
// - the engine's player class (kJavaPlayerClass) with the static field "currentActivity": the host activity
//   (kJavaActivityClass), in which the publisher SDK lives (JavaSdkSimulator); the activity also keeps the
//   screen top padding, and answers getResources / getSystemService("vibrator") / native log calls;
// - the package-asset helper (static isAssetExists, getAssetString, getAssetBytes with one String argument),
//   which reads the app package folder and refuses names that are absolute or leave that folder;
// - the notch-screen library's manager (static getInstance, Init(activity), boolean field InitFlag,
//   GetNotchRects);
// - the local-notification plugin's manager (static methods) and action class;
// - "android.os.Build$VERSION" with the static int field "SDK_INT".
//
// Main thread: the host's state is not locked (the asset helper, which keeps none, may be called anywhere).
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/JavaRuntime.h"

namespace Engine {

struct JavaHostSettings {
    // Class names are read when the runtime is reset; the other values at each call.
    std::string assetHelperClass = "com.zk.engine.AssetHelper";
    // The package folder the asset helper serves; empty: Application::StreamingAssetsPath().
    std::string assetFolder;

    std::string notchManagerClass = "com.zk.notch.NotchScreenManager";
    // What GetNotchRects answers: a JSON array of {"left","right","top","bottom"} objects.
    std::string notchRectsJson = "[]";
    // Reads of InitFlag after Init that still answer false; negative: the flag never turns true.
    int notchReadyAfterReads = 0;

    std::string notificationManagerClass = "com.zk.notification.NotificationManager";
    std::string notificationActionClass = "com.zk.notification.NotificationAction";
    // What GetImgId answers by image name; other names give 0.
    std::map<std::string, int> notificationImageIds;

    int sdkInt = 33;  // android.os.Build$VERSION.SDK_INT

    bool activityPresent = true;  // false: currentActivity reads as null
    int screenTopPadding = 0;     // the activity's padding above the game view at start
    std::string country = "US";   // getResources().getConfiguration().locale.getCountry()
};

// How the simulated SDK answers a request.
enum class JavaSdkOutcome { Success, Failure, Cancel, Silent };

// One callback record of the SDK: {"code", "event_name", "message", "data"} plus any further members.
struct JavaSdkRecord {
    std::string eventName;
    nlohmann::json code = "20000";  // text or number
    std::string message = "success";
    nlohmann::json data = nlohmann::json::object();   // object or text
    nlohmann::json extra = nlohmann::json::object();  // further members, e.g. {"countryCode": "US"}
    std::string ToJson() const;
};

// The publisher SDK inside the host activity. Requests that the SDK answers later (init, login, bind, unbind,
// pay, product details, push token, unread messages, consent, pictures, video ads, account deletion) send their
// records to the scene object named by "setListenerObjectName", method "NorvNativeBack", through the delivery
// of texts to scene objects: at the next frame, or `delayFrames` frames after it. Success is the default.
class JavaSdkSimulator {
public:
    static constexpr const char* kCallbackMethod = "NorvNativeBack";
    static constexpr const char* kFailureCode = "40000";
    static constexpr const char* kDeviceIdFile = "sdk_device_id";  // in Application::PersistentDataPath()

    // The installation's device id: the one kept in the data folder, or a new one stored there (a file that
    // does not hold one, or cannot be read, is replaced; when it cannot be written the new id lasts this run).
    static std::string InstallationDeviceId();

    // What the query methods answer.
    struct Values {
        std::string adId = "sim-ad-id";
        std::string openUrl;
        std::string appsFlyerId = "sim-appsflyer-id";
        // Empty: the installation's id, made once (32 random hex digits) and kept in the app's data folder
        // (kDeviceIdFile), so every launch of one installation answers the same id and each installation its own.
        std::string deviceId;
        std::string deviceLanguage = "en";
        std::string deviceMemoryInfo = R"({"total":8192,"available":4096})";
        std::string userId = "10001";
        std::string sdkVersion = "1.0.0";
        std::string deviceManuf = "ZK";
        std::string deviceModel = "Simulated Phone";
        std::string accountId = "10001";  // "account_id" of a login success
        std::string firebaseToken = "sim-push-token";
        int unreadMessages = 0;  // "badge" of the unread-message answer
        bool emulator = false;
        bool adReady = false;
        bool copyResult = true;
        bool isBind = false;
    };
    Values values;

    // The outcome of every later request of one Java method (e.g. "requestLogin"), delivered `delayFrames` frames
    // after the next frame.
    void SetOutcome(const std::string& javaMethod, JavaSdkOutcome outcome, int delayFrames = 0);
    // Replaces what one Java method answers by these records, sent in order.
    void SetAnswers(const std::string& javaMethod, std::vector<JavaSdkRecord> records, int delayFrames = 0);
    // Back to the defaults (success at the next frame for every method).
    void ResetAnswers();

    // Sends a record to the listener object as the SDK does (e.g. a store-front answer).
    void Send(const JavaSdkRecord& record, int delayFrames = 0);
    // The records a request of `javaMethod` with `args` answers with under `outcome` (what a request sends).
    std::vector<JavaSdkRecord> DefaultAnswers(std::string_view javaMethod, const std::vector<JavaValue>& args,
                                              JavaSdkOutcome outcome) const;

    const std::string& ListenerObjectName() const { return m_Listener; }
    // Every text sent to the listener, oldest first.
    const std::vector<std::string>& SentTexts() const { return m_Sent; }

    // The host activity's entry for every SDK method.
    void OnRequest(std::string_view javaMethod, const std::vector<JavaValue>& args);

private:
    struct Answer {
        JavaSdkOutcome outcome = JavaSdkOutcome::Success;
        bool custom = false;
        std::vector<JavaSdkRecord> records;
        int delayFrames = 0;
    };
    std::map<std::string, Answer, std::less<>> m_Answers;
    std::string m_Listener;
    std::vector<std::string> m_Sent;
};

// The local-notification plugin's action object.
class JavaNotificationAction : public JavaInstance {
public:
    using JavaInstance::JavaInstance;
    std::string identifier, title, icon, receiverObject, handlerMethod;
    bool foreground = false;
};

class JavaHost {
public:
    explicit JavaHost(JavaHostSettings settings);
    ~JavaHost();
    JavaHost(const JavaHost&) = delete;
    JavaHost& operator=(const JavaHost&) = delete;

    JavaHostSettings& Settings() { return m_Settings; }
    JavaSdkSimulator& Sdk() { return m_Sdk; }

    // The classes to register (made once, with the settings' class names).
    const std::vector<std::shared_ptr<JavaHostClass>>& Classes() const { return m_Classes; }

    // The package folder the asset helper serves.
    std::string AssetFolder() const;
    // The file a package name stands for; nullopt for a name that is empty, absolute or leaves the folder.
    std::optional<std::string> ResolveAsset(std::string_view name) const;

    // The host activity's state.
    int ScreenTopPadding() const { return m_TopPadding; }
    int SavedScreenTopPadding() const { return m_SavedTopPadding; }  // -1 until saved
    const std::vector<int64_t>& Vibrations() const { return m_Vibrations; }
    // Texts given to the activity's "Log" and "customCatchedException", as "tag: message" / the text.
    const std::vector<std::string>& NativeLogs() const { return m_NativeLogs; }
    bool NotchInitialised() const { return m_NotchInitCount > 0; }

    // Scheduled notifications by id (the 17 or 18 arguments as sent).
    struct Notification {
        bool repeating = false;
        std::vector<JavaValue> args;
        std::shared_ptr<JavaNotificationAction> action;
    };
    const std::map<int, Notification>& PendingNotifications() const { return m_Notifications; }
    // The user picks the action of a scheduled notification: its identifier is delivered to the action's
    // receiver object and handler method. False when there is no such notification or its action names no
    // receiver.
    bool PickNotificationAction(int id);

private:
    void BuildClasses();
    // The host activity (with the publisher SDK), the classes it hands out and the player class that holds it.
    void BuildActivity();
    void RegisterSdkOperations(JavaHostClass& activity);
    void RegisterSdkQueries(JavaHostClass& activity);
    void RegisterScreenPadding(JavaHostClass& activity);
    void RegisterStoreAndNativeLog(JavaHostClass& activity);
    std::vector<std::shared_ptr<JavaHostClass>> BuildLocaleAndVibrator(JavaHostClass& activity);
    std::shared_ptr<JavaHostClass> BuildPlayer();
    void BuildAssetHelper();
    void BuildNotch();
    void BuildNotifications();

    JavaHostSettings m_Settings;
    JavaSdkSimulator m_Sdk;
    std::vector<std::shared_ptr<JavaHostClass>> m_Classes;
    std::shared_ptr<JavaInstance> m_Activity;
    std::shared_ptr<JavaInstance> m_NotchManager;
    std::shared_ptr<JavaInstance> m_Resources;
    std::shared_ptr<JavaInstance> m_Configuration;
    std::shared_ptr<JavaInstance> m_Locale;
    std::shared_ptr<JavaInstance> m_Vibrator;
    int m_TopPadding = 0;
    int m_SavedTopPadding = -1;
    int m_NotchInitCount = 0;
    int m_NotchFlagReads = 0;
    std::vector<int64_t> m_Vibrations;
    std::vector<std::string> m_NativeLogs;
    std::map<int, Notification> m_Notifications;
};

}  // namespace Engine
