#include "Engine/JavaHost.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "Engine/Application.h"
#include "Engine/FileWrite.h"
#include "Engine/JavaBridge.h"
#include "Engine/Log.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

// The JNI descriptor of a String, from which the long notification signatures are assembled.
constexpr const char* S = "Ljava/lang/String;";

using Args = JavaHostClass::Args;

// at() throws std::out_of_range when the call has fewer arguments instead of reading past the end.
// The reference must be used while args is alive.
const std::string& Text(const Args& args, size_t i) {
    return args.at(i).AsString();
}

// Gives nullopt for a missing path, a folder or a file that cannot be opened, and an empty string
// for an empty file, so callers can tell the two apart. Binary mode keeps line endings as stored,
// which getAssetBytes depends on.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when `path` lies inside `folder` (both made absolute, symbolic links followed).
bool Inside(const fs::path& folder, const fs::path& path) {
    std::error_code ec;
    // weakly_canonical also accepts a path whose last elements do not exist, so a missing asset
    // gets through this test and is found missing later.
    fs::path f = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    // Compares whole path elements, not characters: folder /a/b accepts /a/b/c, because the folder
    // runs out first, and rejects /a/bc, because b and bc differ.
    auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    // A trailing empty element of the folder ("a/b/") matches anything.
    return fi == f.end() || (std::next(fi) == f.end() && fi->empty());
}

bool IsDeviceId(std::string_view text) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return text.size() == 32 && std::all_of(text.begin(), text.end(), hex);
}

}  // namespace

// ---- the installation's device id ---------------------------------------------------------------------------------

std::string JavaSdkSimulator::InstallationDeviceId() {
    const fs::path file = fs::path(Application::PersistentDataPath()) / kDeviceIdFile;
    std::error_code ec;
    // A small file of the data folder: anything else there is not an id of ours.
    if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) <= 64 && !ec) {
        if (auto kept = ReadWholeFile(file.string()); kept && IsDeviceId(*kept)) return *kept;
    }
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {  // 128 bits
        const uint32_t word = random();
        for (int shift = 28; shift >= 0; shift -= 4) id.push_back(kHex[(word >> shift) & 0xF]);
    }
    try {
        WriteFileAtomically(file, id);
    } catch (const std::exception& e) {
        Debug::LogWarning(std::string("The simulated SDK cannot keep its device id in the data folder; it lasts this "
                                      "run: ") +
                          e.what());
    }
    return id;
}

// ---- the SDK's records ------------------------------------------------------------------------------------------

std::string JavaSdkRecord::ToJson() const {
    nlohmann::json j = nlohmann::json::object();
    j["code"] = code;
    j["event_name"] = eventName;
    j["message"] = message;
    j["data"] = data;
    // Extra members are written last, so one with a standard key such as "code" replaces the
    // standard value. An extra that is not an object is ignored.
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    // Invalid UTF-8 is written as the replacement character; the default handler would throw. The
    // -1 indent keeps the text on one line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

struct EventNames {
    const char* success;
    const char* failure;
    const char* cancel;  // nullptr: a cancel answers as a failure
};

constexpr EventNames kLoginEvents{"onNorvLoginSuccess", "onNorvLoginFailed", "onNorvCancelLogin"};
constexpr EventNames kBindEvents{"onNorvBindSuccess", "onNorvBindFailed", "onNorvBindCancel"};
constexpr EventNames kUnbindEvents{"unbindNorvSuccess", "unbindNorvFailed", "onNorvUnBindCancel"};
constexpr EventNames kPayEvents{"onNorvPaySuccess", "onNorvPayFailed", "onNorvPayCancel"};

// Maps a request to the events it can answer with. nullopt marks a request without an answer, such
// as trackEvent.
std::optional<EventNames> EventsOf(std::string_view method, const Args& args) {
    if (method == "requestInit") return EventNames{"onInitSuccess", "onInitFailed", nullptr};
    if (method == "requestLogin") return kLoginEvents;
    // The first argument picks the set: 2 gives the unbind events, any other value or an empty
    // list the bind events.
    if (method == "thirdBusness") return !args.empty() && args[0].AsInt() == 2 ? kUnbindEvents : kBindEvents;
    if (method == "requestBind") return kBindEvents;
    if (method == "requestUnBind") return kUnbindEvents;
    if (method == "requestPay" || method == "requestBaZaarPay" || method == "iptCoinsPay") return kPayEvents;
    if (method == "loadGoodsDetail") return EventNames{"onNorvSkuSuccess", "onNorvSkuFailed", nullptr};
    struct Single {
        const char* method;
        const char* event;
    };
    static constexpr Single kSingle[] = {
        {"getFireBaseToken", "fireBaseToken"}, {"queryUnreadMessageNumber", "norvUnReadMessage"},
        {"openMDA", "dma_auth_result"},        {"initVideoAds", "norvVideoAdsInitResult"},
        {"selectCustomImage", "customHead"},   {"norvSelectImg", "selectImageResult"},
        {"deleteAccount", "deleteResult"},
    };
    // These requests have one event for success and failure alike, so a listener has to tell the
    // outcome from the record's other members.
    for (const auto& s : kSingle)
        if (method == s.method) return EventNames{s.event, s.event, nullptr};
    return std::nullopt;
}

}  // namespace

std::vector<JavaSdkRecord> JavaSdkSimulator::DefaultAnswers(std::string_view method, const std::vector<JavaValue>& args,
                                                            JavaSdkOutcome outcome) const {
    auto events = EventsOf(method, args);
    // Returns no record at all, rather than an empty one. A request without events stays
    // unanswered even with the outcome set to Success; SetAnswers can still give it records.
    if (!events || outcome == JavaSdkOutcome::Silent) return {};
    JavaSdkRecord r;
    switch (outcome) {
        case JavaSdkOutcome::Success:
            r.eventName = events->success;
            break;
        case JavaSdkOutcome::Failure:
            r.eventName = events->failure;
            r.code = kFailureCode;
            r.message = "failed";
            break;
        case JavaSdkOutcome::Cancel:
            // Without a cancel event the failure event and code are used, but the message stays
            // "cancelled": a cancelled requestInit sends onInitFailed. A cancelled requestLogin
            // sends onNorvCancelLogin and leaves the code at its default.
            r.eventName = events->cancel ? events->cancel : events->failure;
            if (!events->cancel) r.code = kFailureCode;
            r.message = "cancelled";
            break;
        case JavaSdkOutcome::Silent:
            break;
    }
    // text gives the printed form of an argument; str gives the content of a String argument and
    // the printed form of other kinds. Both give an empty string past the end of the list, so a
    // short list still makes a record.
    auto text = [&](size_t i) { return i < args.size() ? args[i].ToString() : std::string(); };
    auto str = [&](size_t i) -> std::string {
        return i < args.size() && args[i].Type() == JavaType::String ? args[i].AsString() : text(i);
    };
    const bool success = outcome == JavaSdkOutcome::Success;
    // Login data is filled in on success only. The bind and pay branches below fill theirs for
    // every outcome that is sent, which lets a listener match a failure or a cancel with its
    // request.
    if (method == "requestLogin" && success) {
        r.data = {{"account_id", values.accountId}, {"channel", str(1)}};
    } else if (method == "thirdBusness") {
        r.data = {{"channel", str(1)}};
    } else if (method == "requestBind" || method == "requestUnBind") {
        r.data = {{"channel", str(0)}};
    } else if (method == "requestPay" || method == "requestBaZaarPay") {
        r.data = {{"goodId", str(0)}, {"cpOrderId", str(1)}, {"serverId", str(2)}, {"roleId", str(3)}};
    } else if (method == "iptCoinsPay") {
        // The order differs from the branch above: the product is the last argument here and the
        // first one there.
        r.data = {{"cpOrderId", str(0)}, {"serverId", str(1)}, {"roleId", str(2)}, {"productId", str(3)}};
    } else if (method == "loadGoodsDetail") {
        r.data = {{"dataResource", str(0)}, {"type", text(1)}};
    } else if (method == "getFireBaseToken" && success) {
        r.data = values.firebaseToken;
    } else if (method == "queryUnreadMessageNumber" && success) {
        r.data = {{"badge", values.unreadMessages}};
    } else if (method == "initVideoAds") {
        // Replaces the code set by the switch: 20000 for success, 40000 for a failure and a cancel
        // alike.
        r.code = success ? 20000 : 40000;  // this answer carries its code as a number
    } else if ((method == "selectCustomImage" || method == "norvSelectImg") && success) {
        r.data = {{"type", str(0)}, {"width", text(1)}, {"height", text(2)}};
    }
    return {r};
}

// Replaces the whole entry of the method, so records given earlier by SetAnswers are dropped. A
// negative delay counts as 0.
void JavaSdkSimulator::SetOutcome(const std::string& javaMethod, JavaSdkOutcome outcome, int delayFrames) {
    Answer a;
    a.outcome = outcome;
    a.delayFrames = std::max(0, delayFrames);
    m_Answers[javaMethod] = std::move(a);
}

void JavaSdkSimulator::SetAnswers(const std::string& javaMethod, std::vector<JavaSdkRecord> records, int delayFrames) {
    Answer a;
    // The flag is needed beside the list: an empty custom list means no answer, whereas without
    // the flag the default answers would be sent.
    a.custom = true;
    a.records = std::move(records);
    a.delayFrames = std::max(0, delayFrames);
    m_Answers[javaMethod] = std::move(a);
}

// With no entries left, OnRequest works from a default-built Answer for each request. The listener
// name and the list of sent texts are kept.
void JavaSdkSimulator::ResetAnswers() {
    m_Answers.clear();
}

void JavaSdkSimulator::Send(const JavaSdkRecord& record, int delayFrames) {
    // With no listener named yet, the SDK has nobody to answer: the record is dropped.
    if (m_Listener.empty()) return;
    JavaRuntime* runtime = JavaRuntime::Current();
    if (!runtime) return;
    std::string text = record.ToJson();
    // Copied here because the text is moved into the delivery next. Records dropped above, for
    // want of a listener or a runtime, do not appear in m_Sent.
    m_Sent.push_back(text);
    runtime->DeliverMessage(m_Listener, kCallbackMethod, std::move(text), std::max(0, delayFrames));
}

void JavaSdkSimulator::OnRequest(std::string_view javaMethod, const std::vector<JavaValue>& args) {
    // Naming the listener returns before the answer lookup, so an outcome set for this method has
    // no effect. A later call replaces the name, and an empty name stops the answers.
    if (javaMethod == "setListenerObjectName") {
        m_Listener = args.at(0).AsString();
        return;
    }
    Answer answer;
    if (auto it = m_Answers.find(javaMethod); it != m_Answers.end()) answer = it->second;
    // Custom records go out as given, whatever the arguments; default ones are built from the
    // arguments of this call. All records of one request share the same delay.
    auto records = answer.custom ? answer.records : DefaultAnswers(javaMethod, args, answer.outcome);
    for (const auto& r : records) Send(r, answer.delayFrames);
}

// ---- the host ---------------------------------------------------------------------------------------------------

JavaHost::JavaHost(JavaHostSettings settings) : m_Settings(std::move(settings)) {
    // The padding is copied because setScreenPaddingTop changes it at run time, while the settings
    // keep the starting value.
    m_TopPadding = m_Settings.screenTopPadding;
    // Runs after the settings are stored, since the builders take class names from them.
    BuildClasses();
}

JavaHost::~JavaHost() = default;

std::string JavaHost::AssetFolder() const {
    return m_Settings.assetFolder.empty() ? Application::StreamingAssetsPath() : m_Settings.assetFolder;
}

// Turns an asset name into a path inside the asset folder, or nullopt when the name is refused.
// The file need not exist; the callers test that. For example, ui\a/./b.txt first becomes
// ui/a/./b.txt, splits into ui, a, . and b.txt, and gives ui/a/b.txt below the folder.
std::optional<std::string> JavaHost::ResolveAsset(std::string_view name) const {
    // A NUL character would cut the name short in system calls that take C strings, so the file
    // opened could differ from the name checked.
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string n(name);
    // Done before the checks, so that they have only one separator to deal with.
    std::replace(n.begin(), n.end(), '\\', '/');
    // Refuses names such as /x and C:x. Joining an absolute path with the / operator below would
    // replace the folder instead of extending it, as would another drive on Windows.
    if (n.front() == '/' || (n.size() >= 2 && n[1] == ':')) return std::nullopt;
    fs::path relative;
    size_t start = 0;
    // After a trailing slash, start equals the size and substr gives an empty part, which is
    // skipped. The last part sets start to the size plus one, which ends the loop.
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos) end = n.size();
        std::string part = n.substr(start, end - start);
        // Refused even where the result would stay inside the folder, as in a/../b.
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") relative /= part;
        start = end + 1;
    }
    // A name made only of slashes and single dots, such as ./, would otherwise stand for the
    // folder itself.
    if (relative.empty()) return std::nullopt;
    std::string folder = AssetFolder();
    if (folder.empty()) return std::nullopt;
    fs::path full = fs::path(folder) / relative;
    if (!Inside(folder, full)) return std::nullopt;  // a link that leads out of the package
    return full.string();
}

void JavaHost::BuildClasses() {
    BuildActivity();
    BuildAssetHelper();
    BuildNotch();
    BuildNotifications();

    auto version = std::make_shared<JavaHostClass>("android.os.Build$VERSION");
    // Reads m_Settings at each access, not when the class is built.
    version->StaticField("SDK_INT", "I", [this](JavaInstance*) { return JavaValue::Int(m_Settings.sdkInt); });
    m_Classes.push_back(version);
}

void JavaHost::BuildActivity() {
    auto activityClass = std::make_shared<JavaHostClass>(
        kJavaActivityClass, std::vector<std::string>{"android.app.Activity", "android.content.Context"});
    RegisterSdkOperations(*activityClass);
    RegisterSdkQueries(*activityClass);
    RegisterScreenPadding(*activityClass);
    RegisterStoreAndNativeLog(*activityClass);
    std::vector<std::shared_ptr<JavaHostClass>> deviceClasses = BuildLocaleAndVibrator(*activityClass);
    m_Activity = std::make_shared<JavaInstance>(activityClass);
    m_Classes.push_back(BuildPlayer());
    m_Classes.push_back(activityClass);
    for (auto& cls : deviceClasses) m_Classes.push_back(cls);
}

// The publisher SDK's operations without a result: each goes to the SDK simulator, which records it and answers.
void JavaHost::RegisterSdkOperations(JavaHostClass& a) {
    static constexpr const char* kVoid[][2] = {
        {"setListenerObjectName", "(Ljava/lang/String;)V"},
        {"requestDebug", "(Z)V"},
        {"requestInit", "(IILjava/lang/String;Ljava/lang/String;Z)V"},
        {"initNorvaneConfig", "(Ljava/lang/String;)V"},
        {"supportPGS", "(Z)V"},
        {"openBuildNewAccount", "(Z)V"},
        {"requestLogin", "(Ljava/lang/String;Ljava/lang/String;I)V"},
        {"thirdBusness", "(ILjava/lang/String;)V"},
        {"requestCreateRole", "(Ljava/lang/String;)V"},
        {"getFireBaseToken", "()V"},
        {"requestPermisson", "(Ljava/lang/String;I)V"},
        {"jumpToEntry", "(Ljava/lang/String;)V"},
        {"updateUserInfo",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
         "Ljava/lang/String;Ljava/lang/String;)V"},
        {"queryUnreadMessageNumber", "()V"},
        {"trackEvent", "(Ljava/lang/String;Ljava/lang/String;)V"},
        {"trackEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
        {"openMDA", "(Ljava/lang/String;Ljava/lang/String;Z)V"},
        {"requestPay", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
        {"openAccountModule", "()V"},
        {"loadGoodsDetail", "(Ljava/lang/String;I)V"},
        {"requestFireBaseEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
        {"requestFireBaseEvent", "(Ljava/lang/String;Ljava/lang/String;)V"},
        {"initDataSdk", "(Ljava/lang/String;)V"},
        {"reportEventData", "(Ljava/lang/String;Ljava/lang/String;)V"},
        {"reportUserEvent", "(Ljava/lang/String;)V"},
        {"initAdSDK", "(ILjava/lang/String;)V"},
        {"showDebugger", "()V"},
        {"show", "(Ljava/lang/String;)V"},
        {"selectCustomImage", "(Ljava/lang/String;II)V"},
        {"jumpNorvWeb", "(Ljava/lang/String;)V"},
        {"jumpGooglePlayStore", "(Ljava/lang/String;)V"},
        {"share", "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)V"},
        {"showToast", "(Ljava/lang/String;)V"},
        {"getControl", "()V"},
        {"loadFriends", "()V"},
        {"shareInviteLink", "(Ljava/lang/String;)V"},
        {"norvSelectImg", "(Ljava/lang/String;II)V"},
        {"initVideoAds", "(Ljava/lang/String;ZZ)V"},
        {"needShowLoginLoading", "(Z)V"},
        {"iptCoinsPay", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
        {"requestBind", "(Ljava/lang/String;)V"},
        {"requestUnBind", "(Ljava/lang/String;)V"},
        {"requestBaZaarPay", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
        {"requestHwSubsDetails", "(Ljava/lang/String;)V"},
        {"openSubsCenter", "(Ljava/lang/String;)V"},
        {"supportASTC", "(Z)V"},
        {"startAuthRealName", "(Ljava/lang/String;)V"},
        {"deleteAccount", "()V"},
        {"qrCodeScan", "(ILjava/lang/String;Ljava/lang/String;)V"},
        {"showPermissonDialog", "()V"},
        {"setProtocolState", "(ZZZZ)V"},
    };
    for (const auto& m : kVoid) {
        std::string name = m[0];
        a.Method(name, m[1], [this, name](JavaInstance*, const Args& args) {
            m_Sdk.OnRequest(name, args);
            return JavaValue();
        });
    }
}

// The SDK's queries: recorded, and answered from the simulator's values.
void JavaHost::RegisterSdkQueries(JavaHostClass& a) {
    using Values = JavaSdkSimulator::Values;
    auto text = [this, &a](const char* name, const char* sig, std::string Values::*field) {
        std::string n = name;
        a.Method(n, sig, [this, n, field](JavaInstance*, const Args& args) {
            m_Sdk.OnRequest(n, args);
            return JavaValue::String(m_Sdk.values.*field);
        });
    };
    text("getAdId", "()Ljava/lang/String;", &Values::adId);
    text("getOpenByUrl", "()Ljava/lang/String;", &Values::openUrl);
    text("getAppsFlyerId", "()Ljava/lang/String;", &Values::appsFlyerId);
    a.Method("getDeviceID", "()Ljava/lang/String;", [this](JavaInstance*, const Args& args) {
        m_Sdk.OnRequest("getDeviceID", args);
        if (m_Sdk.values.deviceId.empty()) m_Sdk.values.deviceId = JavaSdkSimulator::InstallationDeviceId();
        return JavaValue::String(m_Sdk.values.deviceId);
    });
    text("requestDeviceLanguage", "()Ljava/lang/String;", &Values::deviceLanguage);
    text("getDeviceMemoryInfo", "()Ljava/lang/String;", &Values::deviceMemoryInfo);
    text("getUserId", "()Ljava/lang/String;", &Values::userId);
    text("getSDKVersion", "()Ljava/lang/String;", &Values::sdkVersion);
    text("requestDeviceManuf", "()Ljava/lang/String;", &Values::deviceManuf);
    text("requestDeviceModel", "()Ljava/lang/String;", &Values::deviceModel);
    auto flag = [this, &a](const char* name, const char* sig, bool Values::*field) {
        std::string n = name;
        a.Method(n, sig, [this, n, field](JavaInstance*, const Args& args) {
            m_Sdk.OnRequest(n, args);
            return JavaValue::Boolean(m_Sdk.values.*field);
        });
    };
    flag("isReady", "(Ljava/lang/String;)Z", &Values::adReady);
    flag("checkEmulator", "()Z", &Values::emulator);
    flag("copy", "(Ljava/lang/String;)Z", &Values::copyResult);
    flag("requestIsBind", "(Ljava/lang/String;)Z", &Values::isBind);
}

// Screen padding above the game view.
void JavaHost::RegisterScreenPadding(JavaHostClass& a) {
    a.Method("getCurrentScreenTopPadding", "()I",
             [this](JavaInstance*, const Args&) { return JavaValue::Int(m_TopPadding); });
    a.Method("setScreenPaddingTop", "(I)V", [this](JavaInstance*, const Args& args) {
        m_TopPadding = args[0].AsInt();
        return JavaValue();
    });
    a.Method("saveScreenTopPadding", "()V", [this](JavaInstance*, const Args&) {
        m_SavedTopPadding = m_TopPadding;
        return JavaValue();
    });
}

// App store, native log, caught exceptions.
void JavaHost::RegisterStoreAndNativeLog(JavaHostClass& a) {
    a.Method("openAppStore", "()V", [](JavaInstance*, const Args&) { return JavaValue(); });
    a.Method("customCatchedException", "(Ljava/lang/String;)V", [this](JavaInstance*, const Args& args) {
        m_NativeLogs.push_back(Text(args, 0));
        return JavaValue();
    });
    a.Method("Log", "(Ljava/lang/String;Ljava/lang/String;)V", [this](JavaInstance*, const Args& args) {
        m_NativeLogs.push_back(Text(args, 0) + ": " + Text(args, 1));
        return JavaValue();
    });
}

// Resources -> configuration -> locale -> country; the vibrator service. Answers the four classes.
std::vector<std::shared_ptr<JavaHostClass>> JavaHost::BuildLocaleAndVibrator(JavaHostClass& a) {
    auto resourcesClass = std::make_shared<JavaHostClass>("android.content.res.Resources");
    auto configurationClass = std::make_shared<JavaHostClass>("android.content.res.Configuration");
    auto localeClass = std::make_shared<JavaHostClass>("java.util.Locale");
    auto vibratorClass = std::make_shared<JavaHostClass>("android.os.Vibrator");
    m_Resources = std::make_shared<JavaInstance>(resourcesClass);
    m_Configuration = std::make_shared<JavaInstance>(configurationClass);
    m_Locale = std::make_shared<JavaInstance>(localeClass);
    m_Vibrator = std::make_shared<JavaInstance>(vibratorClass);
    a.Method("getResources", "()Landroid/content/res/Resources;",
             [this](JavaInstance*, const Args&) { return JavaValue::Object(m_Resources); });
    a.Method("getSystemService", "(Ljava/lang/String;)Ljava/lang/Object;", [this](JavaInstance*, const Args& args) {
        return Text(args, 0) == "vibrator" ? JavaValue::Object(m_Vibrator) : JavaValue::Null(JavaType::Object);
    });
    resourcesClass->Method("getConfiguration", "()Landroid/content/res/Configuration;",
                           [this](JavaInstance*, const Args&) { return JavaValue::Object(m_Configuration); });
    configurationClass->Field("locale", "Ljava/util/Locale;",
                              [this](JavaInstance*) { return JavaValue::Object(m_Locale); });
    localeClass->Method("getCountry", "()Ljava/lang/String;",
                        [this](JavaInstance*, const Args&) { return JavaValue::String(m_Settings.country); });
    vibratorClass->Method("vibrate", "(J)V", [this](JavaInstance*, const Args& args) {
        m_Vibrations.push_back(args[0].AsLong());
        return JavaValue();
    });
    return {resourcesClass, configurationClass, localeClass, vibratorClass};
}

// The engine player's class, whose static field is the current activity (null when the settings say none).
std::shared_ptr<JavaHostClass> JavaHost::BuildPlayer() {
    auto playerClass = std::make_shared<JavaHostClass>(kJavaPlayerClass);
    playerClass->StaticField(kJavaCurrentActivityField, "Landroid/app/Activity;", [this](JavaInstance*) {
        return m_Settings.activityPresent ? JavaValue::Object(m_Activity) : JavaValue::Null(JavaType::Object);
    });
    return playerClass;
}

void JavaHost::BuildAssetHelper() {
    auto helper = std::make_shared<JavaHostClass>(m_Settings.assetHelperClass);
    // The three asset methods share ResolveAsset, so a refused name answers just like a missing
    // file: false here, null in the other two.
    helper->StaticMethod("isAssetExists", "(Ljava/lang/String;)Z", [this](JavaInstance*, const Args& args) {
        auto path = ResolveAsset(Text(args, 0));
        std::error_code ec;
        // The error_code form makes an unreadable file status count as false instead of throwing.
        return JavaValue::Boolean(path && fs::is_regular_file(*path, ec));
    });
    helper->StaticMethod(
        "getAssetString", "(Ljava/lang/String;)Ljava/lang/String;", [this](JavaInstance*, const Args& args) {
            auto path = ResolveAsset(Text(args, 0));
            auto content = path ? ReadWholeFile(*path) : std::nullopt;
            // Null marks a missing file, an empty string an empty one. JavaResult<std::string>
            // reads both as "", so a caller that needs the difference must ask for
            // std::optional<std::string>.
            return content ? JavaValue::String(std::move(*content)) : JavaValue::Null(JavaType::String);
        });
    helper->StaticMethod("getAssetBytes", "(Ljava/lang/String;)[B", [this](JavaInstance*, const Args& args) {
        auto path = ResolveAsset(Text(args, 0));
        auto content = path ? ReadWholeFile(*path) : std::nullopt;
        if (!content) return JavaValue::Null(JavaType::ByteArray);
        // Converts each char to uint8_t, which keeps the byte's bits, including values above 127.
        return JavaValue::Bytes(std::vector<uint8_t>(content->begin(), content->end()));
    });
    m_Classes.push_back(helper);
}

// Builds a singleton that becomes ready in steps: getInstance, Init, then reads of InitFlag until
// it is true. GetNotchRects does not look at the flag and answers from the settings at any time.
void JavaHost::BuildNotch() {
    auto manager = std::make_shared<JavaHostClass>(m_Settings.notchManagerClass);
    m_NotchManager = std::make_shared<JavaInstance>(manager);
    manager->StaticMethod("getInstance", "()" + ClassDescriptor(m_Settings.notchManagerClass),
                          [this](JavaInstance*, const Args&) { return JavaValue::Object(m_NotchManager); });
    manager->Method("Init", "(Landroid/app/Activity;)V", [this](JavaInstance*, const Args&) {
        ++m_NotchInitCount;
        // A repeated Init restarts the count, so the flag goes through its waiting reads again.
        m_NotchFlagReads = 0;
        return JavaValue();
    });
    manager->Field("InitFlag", "Z", [this](JavaInstance*) {
        // Reads before Init, or with a negative setting, give false and are not counted. With
        // notchReadyAfterReads at 2, the first two reads after Init see 0 and 1 and give false,
        // and the third sees 2 and gives true; with 0 the first read is already true.
        if (m_NotchInitCount == 0 || m_Settings.notchReadyAfterReads < 0) return JavaValue::Boolean(false);
        return JavaValue::Boolean(m_NotchFlagReads++ >= m_Settings.notchReadyAfterReads);
    });
    manager->Method("GetNotchRects", "()Ljava/lang/String;",
                    [this](JavaInstance*, const Args&) { return JavaValue::String(m_Settings.notchRectsJson); });
    m_Classes.push_back(manager);
}

// Builds the action class, whose objects are filled by setters, and the manager, whose static
// methods store scheduled notifications by id. Scheduling here only stores the call;
// PickNotificationAction later stands in for the user's choice.
void JavaHost::BuildNotifications() {
    const std::string action = ClassDescriptor(m_Settings.notificationActionClass);
    auto actionClass = std::make_shared<JavaHostClass>(m_Settings.notificationActionClass);
    // Makes a JavaNotificationAction rather than a plain JavaInstance, so the setters and the
    // scheduling code can reach its fields by a dynamic cast.
    actionClass->Constructor("()V", [](const std::shared_ptr<const JavaHostClass>& cls, const Args&) {
        return std::make_shared<JavaNotificationAction>(cls);
    });
    auto setter = [&](const char* name, const char* sig, auto apply) {
        // apply is copied into the registered lambda, because that lambda outlives this method and
        // its locals. An object of another type is left as it is.
        actionClass->Method(name, sig, [apply](JavaInstance* self, const Args& args) {
            if (auto* a = dynamic_cast<JavaNotificationAction*>(self)) apply(*a, args[0]);
            return JavaValue();
        });
    };
    setter("setIdentifier", "(Ljava/lang/String;)V",
           [](JavaNotificationAction& a, const JavaValue& v) { a.identifier = v.AsString(); });
    setter("setTitle", "(Ljava/lang/String;)V",
           [](JavaNotificationAction& a, const JavaValue& v) { a.title = v.AsString(); });
    setter("setIcon", "(Ljava/lang/String;)V",
           [](JavaNotificationAction& a, const JavaValue& v) { a.icon = v.AsString(); });
    setter("setForeground", "(Z)V", [](JavaNotificationAction& a, const JavaValue& v) { a.foreground = v.AsBool(); });
    setter("setReceiverObject", "(Ljava/lang/String;)V",
           [](JavaNotificationAction& a, const JavaValue& v) { a.receiverObject = v.AsString(); });
    setter("setHandlerMethod", "(Ljava/lang/String;)V",
           [](JavaNotificationAction& a, const JavaValue& v) { a.handlerMethod = v.AsString(); });

    auto manager = std::make_shared<JavaHostClass>(m_Settings.notificationManagerClass);
    // Makes the handler for both scheduling methods; they differ only in the repeating flag fixed
    // at registration.
    auto schedule = [this](bool repeating) {
        return [this, repeating](JavaInstance*, const Args& args) {
            Notification n;
            n.repeating = repeating;
            // The whole list is kept, but positions depend on repeating: the repeating form has a
            // timeout at index 7, which moves sound from index 7 to 8 and shifts what follows by
            // one.
            n.args = args;
            // The action is last in both signatures, so back() finds it in either. The object is
            // shared, so setters called after scheduling still change it; a null action leaves an
            // empty pointer, which PickNotificationAction checks.
            n.action = std::dynamic_pointer_cast<JavaNotificationAction>(args.back().AsObject());
            // A notification with an id already in the map replaces the earlier one.
            m_Notifications[args[0].AsInt()] = std::move(n);
            return JavaValue();
        };
    };
    const std::string s = S;
    // id, delayMs, title, message, subMsg, img, "", sound, soundName, vibrate, lights, bigIcon, minIcon, bgColor,
    // bundleIdentifier, channel, action
    manager->StaticMethod("SetNotification",
                          "(IJ" + s + s + s + s + s + "I" + s + "II" + s + s + "I" + s + s + action + ")V",
                          schedule(false));
    // id, delayMs, title, message, subMsg, img, "", timeoutMs, sound, soundName, vibrate, lights, bigIcon, minIcon,
    // bgColor, bundleIdentifier, channel, action
    manager->StaticMethod("SetRepeatingNotification",
                          "(IJ" + s + s + s + s + s + "JI" + s + "II" + s + s + "I" + s + s + action + ")V",
                          schedule(true));
    manager->StaticMethod("CancelPendingNotification", "(I)V", [this](JavaInstance*, const Args& args) {
        // Erasing an unknown id does nothing. After a cancel, PickNotificationAction returns false
        // for the id.
        m_Notifications.erase(args[0].AsInt());
        return JavaValue();
    });
    // Accepted without effect: scheduled entries stay in m_Notifications.
    manager->StaticMethod("ClearShowingNotifications", "()V", [](JavaInstance*, const Args&) { return JavaValue(); });
    manager->StaticMethod("GetImgId", "(Ljava/lang/String;)I", [this](JavaInstance*, const Args& args) {
        auto it = m_Settings.notificationImageIds.find(Text(args, 0));
        // An unknown image name gives 0, which is not a valid resource id on Android.
        return JavaValue::Int(it == m_Settings.notificationImageIds.end() ? 0 : it->second);
    });
    // identifier, name, description, importance, soundName, enableLights, lightColor, vibrate, vibrationPattern,
    // bundleIdentifier
    manager->StaticMethod("CreateChannel", "(" + s + s + s + "I" + s + "III[J" + s + ")V",
                          [](JavaInstance*, const Args&) { return JavaValue(); });
    manager->StaticMethod("CallLuaFun", "()V", [](JavaInstance*, const Args&) { return JavaValue(); });

    m_Classes.push_back(manager);
    m_Classes.push_back(actionClass);
}

// Sends the action's identifier as the text to the handler method of its receiver object. Returns
// false for an unknown id, a notification without an action or an action without a receiver. True
// means only that the message was handed over, since delivery comes in a later frame and may find
// no such object. The entry stays, so picking it again sends again.
bool JavaHost::PickNotificationAction(int id) {
    auto it = m_Notifications.find(id);
    if (it == m_Notifications.end() || !it->second.action || it->second.action->receiverObject.empty()) return false;
    const auto& a = *it->second.action;
    SendMessageToSceneObject(a.receiverObject, a.handlerMethod, a.identifier);
    return true;
}

}  // namespace Engine
