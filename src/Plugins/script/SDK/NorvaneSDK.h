#pragma once
// The publisher SDK's facade: one method per operation, forwarded through NorvaneSDKImp to the Android layer
// (NorvaneSupportAndroid), which calls the Java method of that operation on the host activity. Calls return at
// once; the SDK answers later, by a callback record delivered to the listener (NorvaneSDKListener).
//
// Texts that the Java side gives back read as "" when it gives null. Off Android there is no SDK layer: every
// operation does nothing and queries answer "" or false.
//
// Main thread only. The singleton lives until the process ends.
#include <memory>
#include <string>

namespace norvanesdk {

class NorvaneSDKListener;

class NorvaneSDK {
public:
    // Login and binding channels.
    static constexpr const char* FACEBOOK = "facebook";
    static constexpr const char* GOOGLE = "google";
    static constexpr const char* APPLE = "apple";
    static constexpr const char* LINE = "line";
    static constexpr const char* VK = "vk";
    static constexpr const char* EMAIL = "email";
    static constexpr const char* GPG = "gpg";
    static constexpr const char* TOURIST = "tourist";
    static constexpr const char* GAMECENTER = "gamecenter";
    static constexpr const char* HUAWEI = "huawei";
    static constexpr const char* TWITTER = "twitter";
    // SDK environments.
    static constexpr const char* RELEASE = "Release";
    static constexpr const char* FORMAL = "formal";
    static constexpr const char* ADVANCE = "advance";
    static constexpr const char* DEV = "dev";
    // Operation types.
    static constexpr int BIND_ACCOUNT = 1;
    static constexpr int UNBIND_ACCOUNT = 2;
    static constexpr int LOGIN = 3;
    static constexpr int VERIFY = 4;
    static constexpr int ENTER_GAME = 5;
    static constexpr int COVER_LOGIN = 6;

    static NorvaneSDK* GetInstance();

    void SetListener(NorvaneSDKListener* listener);
    void SetDebug(bool debug);
    void InitSDK(int gameId, int channel, const std::string& device_language, const std::string& res_version,
                 bool openV2);
    void InitNorvaneConfig(const std::string& configFileName);
    void SupportPGS(bool support);
    void CloseBuildNewAccount(bool isClose);
    void Login(const std::string& language, const std::string& thirdChannel, int type);
    void ThirdBusness(int type, const std::string& thirdChannel);
    void CreateRole(const std::string& language);
    void GetFireBaseToken();
    void GetAppleRemotePushToken();
    std::string GetAdId();
    std::string GetOpenUrl();
    bool OpenUrl(const std::string& url);
    bool IsInstallApp(const std::string& scheme);
    void RequestPermission(const std::string& permission, int requestcode);
    void JumpToMoudle(const std::string& moudle);
    void UpdateRoleInfo(const std::string& languageCode, const std::string& sdkAccountId,
                        const std::string& cpAccountId, const std::string& playerId, const std::string& serverId,
                        const std::string& nickName, const std::string& headBase64);
    void QueryUnreadMessageNumber();
    std::string GetAppsflyerID();
    void TrackEventMoreAttribute(const std::string& eventName, const std::string& eventInfo);
    void TrackEvent(const std::string& eventName, const std::string& eventKey, const std::string& eventValue);
    void OpenDMA(const std::string& userProtocolUrl, const std::string& privateProtocolUrl, bool needSecondaryPopup);
    void Pay(const std::string& goodId, const std::string& cpOrderId, const std::string& serverId,
             const std::string& roleId);
    void GetStorefront();
    void OpenAccountModule();
    void LoadGoodsDetail(const std::string& dataResource, int type);
    void FireBaseEvent(const std::string& event_name, const std::string& key, const std::string& event_info);
    void FireBaseEventMoreAttribute(const std::string& event_name, const std::string& event_info);
    std::string GetDeviceId();
    std::string GetDeviceLanguage();
    void InitDataSDK(const std::string& distinctId);
    void NorvTrackEvent(const std::string& eventName, const std::string& eventValues);
    void NorvTrackUserEvent(const std::string& eventParams);
    void InitAdSDK(int game_id, const std::string& game_slot_ids);
    void ShowDebuggerView();
    bool IsReady(const std::string& gameslotId);
    void ShowAd(const std::string& game_slot_id);
    void SelectCustomPic(bool isCamera, int width, int height);
    std::string GetSafeArea();
    void JumpNorvWeb(const std::string& jumpInfo);
    void JumpStore(const std::string& packName);
    void Share(const std::string& channel, int shareType, const std::string& path, const std::string& content);
    std::string GetDeviceMemInfos();
    void ShowToast(const std::string& msg);
    bool IsEmulator();
    void GetGrayControl();
    void LoadFBFriendsData();
    void ShareToFacebook(const std::string& link);
    void SelectPic(const std::string& type, int maxWidth, int maxHeight);
    void InitVideoAds(const std::string& adsGameId, bool userConsent, bool testMode);

private:
    NorvaneSDK() = default;
    static std::unique_ptr<NorvaneSDK> _instance;
};

}  // namespace norvanesdk
