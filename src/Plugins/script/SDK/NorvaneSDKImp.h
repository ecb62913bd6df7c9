/*
 * Presents the publisher SDK's operations as a process-wide singleton whose methods take and
 * return plain strings, numbers and flags, so callers need no Java types. Most operations have a
 * counterpart in NorvaneSupportAndroid, often under a slightly different name or letter case. Void
 * methods report nothing back by themselves; an answer reaches the game as a text record through
 * the listener, so setListener belongs before the requests whose answers matter. The class has no
 * per-object data: its only state is the static instance.
 */
#pragma once
// The layer between the SDK facade and the platform layer: on an Android player each operation goes to
// NorvaneSupportAndroid; on other platforms it does nothing and queries answer "" or false.
//
// Main thread only. The singleton lives until the process ends.
#include <memory>
#include <string>

namespace norvanesdk {

// A forward declaration is enough because only a pointer is passed, which keeps the engine's
// component headers out of this one.
class NorvaneSDKListener;

class NorvaneSDKImp {
public:
    static NorvaneSDKImp* getInstance();

    void setListener(NorvaneSDKListener* listener);
    // Differs only in case from setDebug further down; they are separate methods, so check the
    // spelling at each call.
    void SetDebug(bool debug);
    void InitSDK(int gameId, int channel, const std::string& device_language, const std::string& res_version,
                 bool openV2);
    void InitNorvaneConfig(const std::string& configFileName);
    void SupportPGS(bool support);
    void CloseBuildNewAccount(bool isClose);
    void Login(const std::string& language, const std::string& thirdChannel, int type);
    void ThirdBusness(int type, const std::string& thirdChannel);
    void CreateRole(const std::string& language);
    void getFireBaseToken();
    // The Android layer has an empty body for this, so no answer follows there.
    void GetAppleRemotePushToken();
    std::string getAdId();
    std::string getOpenAppUrl();
    // The Android layer returns false for every url, so false does not mean that the url is
    // malformed.
    bool OpenUrl(const std::string& url);
    bool isInstallApp(const std::string& scheme);
    void RequestPermission(const std::string& permission, int requestcode);
    void JumpToMoudle(const std::string& moudle);
    void UpdateRoleInfo(const std::string& languageCode, const std::string& sdkAccountId,
                        const std::string& cpAccountId, const std::string& playerId, const std::string& serverId,
                        const std::string& nickName, const std::string& headBase64);
    void queryUnreadMessageNumber();
    std::string getAppsflyerID();
    void trackEventMoreAttribute(const std::string& eventName, const std::string& eventInfo);
    void TrackEvent(const std::string& eventName, const std::string& eventKey, const std::string& eventValue);
    void openMDA(const std::string& userProtocolUrl, const std::string& privateProtocolUrl, bool needSecondaryPopup);
    void Pay(const std::string& goodId, const std::string& cpOrderId, const std::string& serverId,
             const std::string& roleId);
    void GetStorefront();
    void OpenAccountModule();
    void LoadGoodsDetail(const std::string& dataResource, int type);
    void firebaseEvent(const std::string& event_name, const std::string& key, const std::string& event_info);
    void firebaseEventMoreAttribute(const std::string& event_name, const std::string& event_info);
    std::string GetDeviceId();
    std::string GetDeviceLanguage();
    void InitDataSDK(const std::string& distinctId);
    void NorvTrackEvent(const std::string& eventName, const std::string& eventValues);
    void NorvTrackUserEvent(const std::string& eventParams);
    void InitAdSDK(int game_id, const std::string& game_slot_ids);
    void ShowDebuggerView();
    bool IsReady(const std::string& gameslotId);
    void ShowAd(const std::string& game_slot_id);
    void SelectCustomPic(const std::string& type, int width, int height);
    // An empty string is a normal result, on Android too, so callers need a fallback before
    // parsing it.
    std::string GetSafeArea();
    void JumpNorvWeb(const std::string& jumpInfo);
    void JumpStore(const std::string& packName);
    void Share(const std::string& channel, int shareType, const std::string& path, const std::string& content);
    std::string GetDeviceMemInfos();
    void ShowToast(const std::string& msg);
    bool IsEmulator();
    void GetGrayControl();
    void loadFBFriendsData();
    void ShareToFacebook(const std::string& link);
    // The Android counterpart is norvSelectImg; SelectCustomPic is a separate call with its own
    // Java method.
    void SelectPic(const std::string& type, int maxWidth, int maxHeight);
    void InitVideoAds(const std::string& adsGameId, bool userConsent, bool testMode);

    // Operations of this layer alone.
    void setDebug(bool isDebug);
    void needShowLoginLoading(bool showloading);
    bool copyData(const std::string& str);
    void iptCoinsPay(const std::string& cp_orderId, const std::string& serverId, const std::string& roleId,
                     const std::string& productId);
    void openQuesitonWeb();

private:
    // Private, so that getInstance stays the only way for outside code to obtain an object.
    NorvaneSDKImp() = default;
    static bool OnAndroid();
    static std::unique_ptr<NorvaneSDKImp> _instance;
};

}  // namespace norvanesdk
