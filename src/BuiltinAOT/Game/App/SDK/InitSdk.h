#pragma once
// The game side's one entry to the publisher SDK and to a few services of the host Android activity: a scene
// component of the launch scene (the engine creates it) and, above all, a static API that the launch, the SDK
// listener, the analytics trackers, the crash-report set-up and the game code call.
//
// It starts the SDK with the game's id, language and resource version, keeps the SDK's state (initialised,
// customer-service readiness and unread count, advertising id, store-front country), passes login, purchase,
// binding and customer-service requests to NorvaneSDK, reads the account, player, server and public-IP values
// from the global data cache, and runs the public-IP query that fills the last of them.
//
// Outcomes of login, purchase, product details and binding reach the scripts only through the SDK listener.
// Failures: host-activity and SDK calls pass their failure to the caller, except NativeLog and Vibrate, which
// log it; the public-IP run never fails (it ends without a value after ten tries).
//
// Main thread only; all state is static (one per process).
//
// Sources, one group each: InitSdk.cpp (engine hooks, start-up, reset), InitSdkAccount.cpp, InitSdkCustomerService.cpp,
// InitSdkDevice.cpp, InitSdkPublicIp.cpp; InitSdkInternal.h holds what they share.
#include <cstdint>
#include <optional>
#include <string>

#include "Engine/Component.h"
#include "Engine/JavaBridge.h"
#include "Engine/Task.h"

namespace ZK::Game {

class InitSdk : public Engine::ScriptComponent {
public:
    // Data-cache keys.
    static constexpr const char* SDKAccountIDKey = "SdkAccountId";
    static constexpr const char* CpAccountIDKey = "CpAccountId";
    static constexpr const char* PlayerIDKey = "PlayerId";
    static constexpr const char* ServerIDKey = "ServerId";
    static constexpr const char* PublicIPKey = "PublicIP";

    // The public-IP echo service: answers a GET with the caller's IPv4 address as plain text (a setting).
    static inline std::string PublicIPEchoUrl = "https://api.ipify.org";
    // Queries per public-IP run, the wait after each failed one (scaled game time) and a query's time-out.
    static constexpr int PublicIPTries = 10;
    static constexpr double PublicIPRetryWaitSeconds = 10.0;
    static constexpr int PublicIPTimeoutSeconds = 10;

    static inline InitSdk* Instance = nullptr;
    static inline bool AllowIosIdfa = false;
    static inline bool IsSdkInited = false;

    // ---- Engine hooks ----
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // ---- Start-up ----
    static void InitJavaObject();
    static void Init3rdSDK();
    static void InitCrashReport();
    static void InitNorvaneSDK();
    static void InitDataSDK();
    static void TryGetPublicIp();
    static void OnGameSDKInited(bool success);
    static bool IsSDKInited() { return IsSdkInited; }
    static void GmChatInitSDK() {}

    // ---- Account, purchase and tokens ----
    static void AutoLogin();
    static void WexSDKLogin(const std::string& thirdChannel);
    static void BindPlatform(const std::string& type);
    static void UnbindPlatform(const std::string& type);
    static void RequestSDKRcharge(const std::string& roleId, const std::string& roleName, const std::string& roleLevel,
                                  const std::string& serverId, const std::string& productId,
                                  const std::string& orderId, const std::string& expand, int purchaseType);
    static void GetSkuDetail(int purchaseType, const std::string& productIdList);
    static void GetToken();
    static void OnFirebaseToken(const std::string& token);
    static void OnStorefrontInfo(const std::string& info);
    static const std::string& StorefrontInfo() { return _storefrontInfo; }
    static void RequestIdfa();
    static std::string GetAdId();
    static std::string GetDeviceId();
    static std::string GetSdkAccountId();
    static std::string GetCpAccountId();
    static std::string GetPlayerID();
    static std::string GetServerID();
    static std::string GetPublicIP();
    static bool IsEmulator();
    static void JumpStore(const std::string& packageName);

    // ---- Customer service ----
    static bool GmChatInit();
    static void UpdateRoleInfo(const std::string& languageCode, const std::string& sdkAccountId,
                               const std::string& cpAccountId, const std::string& playerId,
                               const std::string& serverId, const std::string& nickName,
                               const std::string& headBase64);
    static void GmChatClearRoleInfo(const std::string& languageCode);
    static void GmChatShow();
    static void GmChatShowRobot();
    static void GmChatOpenFAQ(const std::string& id);
    static void GmChatOnPullUnReadMsg(const std::string& data);
    static void GmChatOnInit(const std::string& data);
    static int GmChatGetMsgCount() { return _gmChatUnReadMsg; }
    static int OnPullAIHelpUnreadMessageCount() { return _gmChatUnReadMsg; }
    static bool GmChatSDKInit() { return _gmChatSDKInit; }
    static void AiHelpShowAnonymous(const std::string& scene, const std::string& lan);
    static void AiHelpShowConversation();
    static void AiHelpShowFAQs();
    static void AiHelpShowFAQSection(const std::string& sectionPublishId);
    static void AiHelpShowSingleFAQ(const std::string& faqId);
    static void UpdateAIHelpInfoByDevice(const std::string& scene, const std::string& lan);
    static void UpdateAIHelpInfoByPlayer(const std::string& id, const std::string& playerName,
                                         const std::string& serverId, const std::string& tag, const std::string& lan);

    // ---- Host activity and device ----
    static void OpenAppStore();
    static void OpenBrowser(const std::string& url);
    static void CustomCatchedException(const std::string& thr);
    static void NativeLog(const std::string& tag, const std::string& message);
    static std::string GetCountry();
    static int GetAndroidVersion();
    static void Vibrate(int64_t durationMS);
    static std::string GetSDKSpecifiedLanguageCode();
    // Seconds from 1970-01-01 00:00:00 to the local clock's date and time (local time, not UTC), rounded to the
    // nearest second (halves to even).
    static int64_t GetTimestamp();
    static bool CanUseWebRequestTexture() { return true; }
    static void InitVideoAds(bool, bool) {}
    static void InitCrashReportInfo(const std::string&, const std::string&) {}

    // ---- Public IP ----
    // One query: the trimmed answer when it is a valid address; nullopt otherwise.
    static Engine::Task<std::optional<std::string>> QueryPublicIPAsync();
    // Four dot-separated decimal groups of one to three digits, each 0..255.
    static bool IsValidIP(const std::string& ip);
    static bool IsQueryingPublicIP() { return _queryingPublicIP; }

    // The host activity (taken once per process).
    static const Engine::JavaObject& HostActivity();

    // Back to the state of a new process (tests).
    static void Reset();

private:
    static Engine::Task<void> RunPublicIpQuery();

    static inline std::optional<Engine::JavaClass> androidJavaClass;
    static inline Engine::JavaObject androidJavaObject;
    static inline Engine::JavaObject vibratorService;
    static inline std::string _adid;
    static inline std::string _storefrontInfo;
    static inline int _gmChatUnReadMsg = 0;
    static inline bool _gmChatSDKInit = false;
    static inline std::string _lastPlayerID;
    static inline bool _queryingPublicIP = false;
};

}  // namespace ZK::Game
