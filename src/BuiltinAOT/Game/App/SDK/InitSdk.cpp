#include "BuiltinAOT/Game/App/SDK/InitSdk.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Game/App/SDK/ScreenUtils.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Framework/Utility/ConverterExtension.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/BI/BIEventTracker.h"
#include "BuiltinAOT/Game/App/BI/CustomDataTracker.h"
#include "BuiltinAOT/Game/App/BI/LossTrack.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/SDK/SDKListener.h"
#include "BuiltinAOT/Game/App/SDK/SdkConfig.h"
#include "BuiltinAOT/Game/Debug/CrashReportTool.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/Application.h"
#include "Engine/CrashAgent.h"
#include "Engine/Format.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/WebRequest.h"
#include "Engine/WebRequestAwait.h"
#include "FrameworkAOT/Utility/LuaEvent.h"
#include "FrameworkAOT/Utility/Util.h"
#include "Plugins/script/SDK/NorvaneSDK.h"

namespace ZK::Game {

namespace {

norvanesdk::NorvaneSDK& Sdk() {
    return *norvanesdk::NorvaneSDK::GetInstance();
}

std::string CacheValue(const char* key) {
    return ZK::FW::GlobalDataCache::Instance()->Get(key);
}

void CallLua(const std::string& event, const std::string& argument) {
    Norvane::LuaEvent::CallEvent(event, {Engine::LuaValue(argument)});
}

std::string Trim(std::string s) {
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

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

const char* TrueFalse(bool v) {
    return v ? "True" : "False";
}

}  // namespace

// ---- Engine hooks ----

void InitSdk::Awake() {
    Engine::Debug::Log("=======InitSdk  Awake=================");
    Instance = this;
    // The resource library reaches the native log and the guide events through the launcher's services.
    LauncherServices::NativeLog = [](const std::string& tag, const std::string& message) { NativeLog(tag, message); };
    LauncherServices::TrackGuideEvent = [](const std::string& name, const std::string& type, const std::string& id) {
        BI::BIEventTracker::TrackGuideEvent(name, type, id);
    };
    IsSdkInited = false;
    _gmChatSDKInit = false;
    _gmChatUnReadMsg = 0;
    InitJavaObject();
    ScreenUtils::Init();
    ScreenUtils::InitAndroidNotchScreen(androidJavaObject);
}

void InitSdk::Start() {
    Engine::Debug::Log("=======InitSdk  Start=================");
}

void InitSdk::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// ---- Start-up ----

void InitSdk::InitJavaObject() {
    if (androidJavaClass) return;
    androidJavaClass.emplace(Engine::kJavaPlayerClass);
    androidJavaObject = androidJavaClass->GetStatic<Engine::JavaObject>(Engine::kJavaCurrentActivityField);
}

const Engine::JavaObject& InitSdk::HostActivity() {
    InitJavaObject();
    return androidJavaObject;
}

void InitSdk::Init3rdSDK() {
    InitCrashReport();
}

void InitSdk::InitCrashReport() {
    if (Engine::CrashAgent::IsDebuggerAttached()) {
        Engine::Debug::LogError("调试器开启，CrashReport不初始化");
        return;
    }
    try {
        CrashReportTool::Instance().InitCrashReportSDK();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(Engine::Format("InitCrashReportSDK Failed: {0}", e.what()));
    }
}

void InitSdk::InitNorvaneSDK() {
    Engine::Debug::Log("=======InitSdk  InitNorvaneSDK=================");
    bool debug = true;
    if (AppConfig::IsProduction()) {
        auto* baseMgr = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::BaseMgr>();
        debug = baseMgr && baseMgr->ForceOpenLogOnDevice;
    }
    Sdk().SetDebug(debug);
    const int32_t gameId = ZK::FW::ConverterExtension::ToInt32(SdkConfig::GameId().value_or(""));
    const char* environment = AppConfig::IsProduction()   ? "formal"
                              : AppConfig::IsPreRelease() ? "advance"
                                                          : "Release";
    const std::string language = GetSDKSpecifiedLanguageCode();
    const std::string version = GameVersionService::Instance()->LocalVersion().ToString();
    Engine::Debug::Log(Engine::Format("NorvaneSDK Init: ({0}, {1}, {2}, {3}, {4}, {5})", gameId, 1, environment,
                                      language, version, "True"));
    Sdk().InitSDK(gameId, 1, language, version, true);
    Norvane::Util::s_SDKGetDeviceIDFunc = [] { return GetDeviceId(); };
}

void InitSdk::InitDataSDK() {
    Sdk().InitDataSDK(GetDeviceId());
}

void InitSdk::TryGetPublicIp() {
    if (_queryingPublicIP) return;
    _queryingPublicIP = true;
    RunPublicIpQuery().Forget();
}

void InitSdk::OnGameSDKInited(bool success) {
    Engine::Debug::Log(std::string("=======InitSdk  OnGameSDKInited=================") + TrueFalse(success));
    IsSdkInited = success;
    Engine::Debug::Log("enable PGS");
    Sdk().SupportPGS(true);
    BI::CustomDataTracker::TrackDevice();
    Sdk().GetStorefront();
}

// ---- Account, purchase and tokens ----

void InitSdk::AutoLogin() {
    BI::LossTrack::Add(BI::LossTrack::LossReason::login_sdk_begin, "1");
    const std::string language = GetSDKSpecifiedLanguageCode();
    Engine::Debug::Log(Engine::Format("=======ENGINE=========autoLogin=================, ({0}, {1}, {2})", language,
                                      "tourist", 3));
    Sdk().Login(language, "tourist", 3);
}

void InitSdk::WexSDKLogin(const std::string& thirdChannel) {
    Engine::Debug::Log("=======ENGINE=========WexSDKLogin=================" + thirdChannel);
    Sdk().Login(GetSDKSpecifiedLanguageCode(), thirdChannel, 3);
}

void InitSdk::BindPlatform(const std::string& type) {
    Engine::Debug::Log("=======ENGINE=========BindPlatform=================" + type);
    Sdk().ThirdBusness(1, type);
}

void InitSdk::UnbindPlatform(const std::string& type) {
    Engine::Debug::Log("=======ENGINE=========UnbindPlatform=================" + type);
    Sdk().ThirdBusness(2, type);
}

void InitSdk::RequestSDKRcharge(const std::string& roleId, const std::string& roleName, const std::string& roleLevel,
                                const std::string& serverId, const std::string& productId, const std::string& orderId,
                                const std::string& expand, int purchaseType) {
    (void)purchaseType;
    Sdk().Pay(productId, orderId, serverId, roleId);
    Engine::Debug::Log("=======ENGINE=========RequestSDKRcharge=========== roleId : " + roleId +
                       " roleName : " + roleName + " roleLevel : " + roleLevel + " serverId : " + serverId +
                       " productId : " + productId + " orderId : " + orderId + " expand : " + expand);
}

void InitSdk::GetSkuDetail(int purchaseType, const std::string& productIdList) {
    Engine::Debug::Log("=======ENGINE=========GetSkuDetail===========");
    Sdk().LoadGoodsDetail(productIdList, purchaseType);
}

void InitSdk::GetToken() {
    Engine::Debug::Log("=======ENGINE=========GetToken=================");
    Sdk().GetFireBaseToken();
}

void InitSdk::OnFirebaseToken(const std::string& token) {
    CallLua("SetToken", token);
}

void InitSdk::OnStorefrontInfo(const std::string& info) {
    _storefrontInfo = info;
    CallLua("OnStorefrontInfo", info);
}

void InitSdk::RequestIdfa() {
    AllowIosIdfa = true;
    GetAdId();
}

std::string InitSdk::GetAdId() {
    if (!AllowIosIdfa) return "";
    if (_adid.empty()) _adid = Sdk().GetAdId();
    return _adid;
}

std::string InitSdk::GetDeviceId() {
    return Sdk().GetDeviceId();
}

std::string InitSdk::GetSdkAccountId() {
    return CacheValue(SDKAccountIDKey);
}
std::string InitSdk::GetCpAccountId() {
    return CacheValue(CpAccountIDKey);
}
std::string InitSdk::GetPlayerID() {
    return CacheValue(PlayerIDKey);
}
std::string InitSdk::GetServerID() {
    return CacheValue(ServerIDKey);
}
std::string InitSdk::GetPublicIP() {
    return CacheValue(PublicIPKey);
}

bool InitSdk::IsEmulator() {
    return Sdk().IsEmulator();
}

void InitSdk::JumpStore(const std::string& packageName) {
    Sdk().JumpStore(packageName);
}

// ---- Customer service ----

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

// ---- Host activity and device ----

void InitSdk::OpenAppStore() {
    Engine::Debug::Log("=======ENGINE=========OpenAppStore=================");
    HostActivity().Call("openAppStore");
}

void InitSdk::OpenBrowser(const std::string& url) {
    Engine::Debug::Log("=======ENGINE=========OpenBrowser=================");
    Engine::Application::OpenURL(url);
}

void InitSdk::CustomCatchedException(const std::string& thr) {
    HostActivity().Call("customCatchedException", thr);
    Engine::Debug::Log("=======ENGINE=========CustomCatchedException=================");
}

void InitSdk::NativeLog(const std::string& tag, const std::string& message) {
    try {
        HostActivity().Call("Log", tag, message);
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("NativeLog exception: ") + e.what());
    }
}

std::string InitSdk::GetCountry() {
    auto resources = HostActivity().Call<Engine::JavaObject>("getResources");
    auto configuration = resources.Call<Engine::JavaObject>("getConfiguration");
    auto locale = configuration.Get<Engine::JavaObject>("locale");
    return locale.Call<std::string>("getCountry");
}

int InitSdk::GetAndroidVersion() {
    // The handle is released when it leaves this scope, also when reading the field fails.
    Engine::JavaClass version("android.os.Build$VERSION");
    return version.GetStatic<int32_t>("SDK_INT");
}

void InitSdk::Vibrate(int64_t durationMS) {
    if (vibratorService.IsNull()) {
        vibratorService = HostActivity().Call<Engine::JavaObject>("getSystemService", std::string("vibrator"));
        if (vibratorService.IsNull()) {
            Engine::Debug::Log("vibratorService not found.");
            return;
        }
    }
    try {
        vibratorService.Call("vibrate", int64_t{durationMS});
    } catch (const std::exception& e) {
        Engine::Debug::Log(e.what());
    }
}

std::string InitSdk::GetSDKSpecifiedLanguageCode() {
    const std::string code = Norvane::Util::GetDisplayLanguage();
    if (code == "cn") return "zh-cn";
    if (code == "tw") return "zh-tw";
    return code;
}

int64_t InitSdk::GetTimestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const double micros = static_cast<double>(duration_cast<microseconds>(now.time_since_epoch()).count()) +
                          static_cast<double>(local.tm_gmtoff) * 1e6;
    return static_cast<int64_t>(std::nearbyint(micros / 1e6));  // the default rounding mode: halves to even
}

// ---- Public IP ----

bool InitSdk::IsValidIP(const std::string& ip) {
    static const std::regex pattern(R"(^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$)");
    std::smatch m;
    if (!std::regex_match(ip, m, pattern)) return false;
    for (size_t i = 1; i <= 4; ++i)
        if (std::stoi(m[i].str()) > 255) return false;
    return true;
}

Engine::Task<std::optional<std::string>> InitSdk::QueryPublicIPAsync() {
    auto request = Engine::WebRequest::Get(PublicIPEchoUrl);
    request->SetTimeout(PublicIPTimeoutSeconds);
    try {
        co_await Engine::SendWebRequest(request);
    } catch (const std::exception& e) {
        Engine::Debug::Log(Engine::Format("QueryPublicIPAsync exception: {0}", e.what()));
    }
    if (request->IsDone() && request->Result() == Engine::WebRequestResult::Success) {
        const std::string text = Trim(request->Text());
        if (IsValidIP(text)) co_return text;
        Engine::Debug::LogWarning("Invalid IP address received: " + text);
        co_return std::nullopt;
    }
    Engine::Debug::LogWarning("Error while getting public IP: " + request->Error().value_or(""));
    co_return std::nullopt;
}

Engine::Task<void> InitSdk::RunPublicIpQuery() {
    for (int i = 0; i < PublicIPTries; ++i) {
        std::optional<std::string> answer;
        try {
            answer = co_await QueryPublicIPAsync();
        } catch (const std::exception&) {
            answer.reset();
        }
        if (answer && !answer->empty()) {
            ZK::FW::GlobalDataCache::Instance()->Set(PublicIPKey, *answer);
            _queryingPublicIP = false;
            co_return;
        }
        co_await Engine::Delay(PublicIPRetryWaitSeconds);
    }
    _queryingPublicIP = false;
}

void InitSdk::Reset() {
    Instance = nullptr;
    AllowIosIdfa = false;
    IsSdkInited = false;
    androidJavaClass.reset();
    androidJavaObject = nullptr;
    vibratorService = nullptr;
    _adid.clear();
    _storefrontInfo.clear();
    _gmChatUnReadMsg = 0;
    _gmChatSDKInit = false;
    _lastPlayerID.clear();
    _queryingPublicIP = false;
}

}  // namespace ZK::Game
