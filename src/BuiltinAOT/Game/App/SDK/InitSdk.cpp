// InitSdk: the component's engine hooks, the start-up of the host activity, the crash report and the publisher
// SDK, and the reset of the static state.
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"

#include <exception>
#include <string>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Utility/ConverterExtension.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/BI/BIEventTracker.h"
#include "BuiltinAOT/Game/App/BI/CustomDataTracker.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/SDK/InitSdkInternal.h"
#include "BuiltinAOT/Game/App/SDK/ScreenUtils.h"
#include "BuiltinAOT/Game/App/SDK/SdkConfig.h"
#include "BuiltinAOT/Game/Debug/CrashReportTool.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/CrashAgent.h"
#include "Engine/Format.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

namespace {

// Spells the flag out because a bool cannot be appended to the log text as a word; the capitals
// match the literal "True" logged by InitNorvaneSDK.
const char* TrueFalse(bool v) {
    return v ? "True" : "False";
}

}  // namespace

using InitSdkDetail::Sdk;

// ---- Engine hooks ----

void InitSdk::Awake() {
    Engine::Debug::Log("=======InitSdk  Awake=================");
    // The latest component to wake becomes the current one, replacing any earlier one without
    // destroying it.
    Instance = this;
    // The resource library reaches the native log and the guide events through the launcher's services.
    LauncherServices::NativeLog = [](const std::string& tag, const std::string& message) { NativeLog(tag, message); };
    LauncherServices::TrackGuideEvent = [](const std::string& name, const std::string& type, const std::string& id) {
        BI::BIEventTracker::TrackGuideEvent(name, type, id);
    };
    // These values are static and outlive a component, so a second Awake in the same process
    // starts them afresh. The advertising id, store-front info and public-IP flag are left as they
    // were.
    IsSdkInited = false;
    _gmChatSDKInit = false;
    _gmChatUnReadMsg = 0;
    // Must run before the notch set-up below, which is handed the activity object this call fills
    // in.
    InitJavaObject();
    ScreenUtils::Init();
    ScreenUtils::InitAndroidNotchScreen(androidJavaObject);
}

void InitSdk::Start() {
    Engine::Debug::Log("=======InitSdk  Start=================");
}

void InitSdk::OnDestroy() {
    // An older component destroyed after a newer one woke must not clear the newer one's
    // registration.
    if (Instance == this) Instance = nullptr;
}

// ---- Start-up ----

void InitSdk::InitJavaObject() {
    // Later calls return here, so the activity is looked up again only after Reset has emptied the
    // class handle.
    if (androidJavaClass) return;
    androidJavaClass.emplace(Engine::kJavaPlayerClass);
    androidJavaObject = androidJavaClass->GetStatic<Engine::JavaObject>(Engine::kJavaCurrentActivityField);
}

// Fetches the activity on first use, so callers need not wait for Awake. The reference is to the
// static handle itself, so a Reset also changes what a kept reference sees.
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
    // A standard exception from the crash reporter is logged and goes no further, so the rest of
    // the launch can continue without crash reports.
    try {
        CrashReportTool::Instance().InitCrashReportSDK();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(Engine::Format("InitCrashReportSDK Failed: {0}", e.what()));
    }
}

void InitSdk::InitNorvaneSDK() {
    Engine::Debug::Log("=======InitSdk  InitNorvaneSDK=================");
    // Debug mode stays on outside production. In production it follows ForceOpenLogOnDevice, and
    // is off when no BaseMgr is found.
    bool debug = true;
    if (AppConfig::IsProduction()) {
        auto* baseMgr = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::BaseMgr>();
        debug = baseMgr && baseMgr->ForceOpenLogOnDevice;
    }
    Sdk().SetDebug(debug);
    const int32_t gameId = ZK::FW::ConverterExtension::ToInt32(SdkConfig::GameId().value_or(""));
    // This label appears only in the log line below and is not passed to InitSDK. Production is
    // tested first, then pre-release, which logs "advance".
    const char* environment = AppConfig::IsProduction()   ? "formal"
                              : AppConfig::IsPreRelease() ? "advance"
                                                          : "Release";
    const std::string language = GetSDKSpecifiedLanguageCode();
    const std::string version = GameVersionService::Instance()->LocalVersion().ToString();
    Engine::Debug::Log(Engine::Format("NorvaneSDK Init: ({0}, {1}, {2}, {3}, {4}, {5})", gameId, 1, environment,
                                      language, version, "True"));
    Sdk().InitSDK(gameId, 1, language, version, true);
    // The lambda asks for the device id at each call instead of storing the value known now.
    Norvane::Util::s_SDKGetDeviceIDFunc = [] { return GetDeviceId(); };
}

void InitSdk::InitDataSDK() {
    Sdk().InitDataSDK(GetDeviceId());
}

void InitSdk::TryGetPublicIp() {
    if (_queryingPublicIP) return;
    // Set before the query starts, so a repeated call returns early while the flag is up. The task
    // is not awaited, so the caller gets no result from it.
    _queryingPublicIP = true;
    RunPublicIpQuery().Forget();
}

void InitSdk::OnGameSDKInited(bool success) {
    Engine::Debug::Log(std::string("=======InitSdk  OnGameSDKInited=================") + TrueFalse(success));
    // A failed start is recorded as false, yet the calls below run in either case.
    IsSdkInited = success;
    Engine::Debug::Log("enable PGS");
    Sdk().SupportPGS(true);
    BI::CustomDataTracker::TrackDevice();
    Sdk().GetStorefront();
}

// The callbacks given to LauncherServices and Norvane::Util stay installed, and PublicIPEchoUrl
// keeps its current setting.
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
