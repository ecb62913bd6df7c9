#pragma once
// The Android layer of the SDK bridge: each operation is one call of a Java method, by name, on the host activity,
// with exactly the Java method's arguments in order. The host activity is read once, when the singleton is made,
// from the static field "currentActivity" of the engine's player class, and kept.
//
// Only setListener checks anything: on every other operation a missing host activity, a missing Java method or a
// Java failure reaches the caller as an exception (Engine::NullReferenceException, Engine::JavaException).
//
// Main thread only. The singleton lives until the process ends.
#include <memory>
#include <string>

#include "Engine/JavaBridge.h"

namespace norvanesdk {

class NorvaneSDKListener;

class NorvaneSupportAndroid {
public:
    static NorvaneSupportAndroid* getInstance();
    // Forgets the singleton, so that the next use reads the host activity again (tests start a player per case).
    static void ResetInstance();

    void setListener(NorvaneSDKListener* listener);
    void setDebug(bool debug);
    void initSDK(int gameId, int channel, const std::string& device_language, const std::string& res_version,
                 bool openV2);
    void initNorvaneConfig(const std::string& configFileName);
    void supportPGS(bool support);
    void CloseBuildNewAccount(bool isClose);
    void Login(const std::string& language, const std::string& thirdChannel, int type);
    void thirdBusness(int type, const std::string& thirdChannel);
    void CreateRole(const std::string& language);
    void getFireBaseToken();
    void GetAppleRemotePushToken();
    std::string getAdId();
    std::string getOpenByUrl();
    bool OpenUrl(const std::string& url);
    bool IsInstallApp(const std::string& scheme);
    void requestPermission(const std::string& permission, int requestcode);
    void jumpToMoudle(const std::string& moudle);
    void updateRoleInfo(const std::string& languageCode, const std::string& sdkAccountId,
                        const std::string& cpAccountId, const std::string& playerId, const std::string& serverId,
                        const std::string& nickName, const std::string& headBase64);
    void queryUnreadMessageNumber();
    std::string getAppsflyerId();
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
    std::string getDeviceId();
    std::string GetDeviceLanguage();
    void initdatasdk(const std::string& distinctId);
    void NorvTrackEvent(const std::string& eventName, const std::string& eventValues);
    void NorvTrackUserEvent(const std::string& eventParams);
    void initAdSDK(int game_id, const std::string& game_slot_ids);
    void ShowDebuggerView();
    bool IsReady(const std::string& gameslotId);
    void showAd(const std::string& game_slot_id);
    void SelectCustomPic(const std::string& type, int width, int height);
    std::string GetSafeArea();
    void JumpNorvWeb(const std::string& jumpInfo);
    void JumpStore(const std::string& packName);
    void share(const std::string& channel, int shareType, const std::string& path, const std::string& content);
    std::string GetDeviceMemInfos();
    void ShowToast(const std::string& msg);
    bool isEmulator();
    void GetGrayControl();
    void loadFBFriendsData();
    void ShareToFacebook(const std::string& link);
    void norvSelectImg(const std::string& type, int maxWidth, int maxHeight);
    void initVideoAds(const std::string& adsGameId, bool userConsent, bool testMode);

    // Operations of NorvaneSDKImp alone.
    void isDebug(bool isDebug);
    void needShowLoginLoading(bool showloading);
    bool copy(const std::string& str);
    void iptCoinsPay(const std::string& cp_orderId, const std::string& serverId, const std::string& roleId,
                     const std::string& productId);

    // Operations of this layer alone.
    void bind(const std::string& channel);
    void unbind(const std::string& channel);
    bool isBind(const std::string& channel);
    void pay(const std::string& goodsId, const std::string& cpOrderId, const std::string& serverId,
             const std::string& roleId);
    void bazaarPay(const std::string& goodsId, const std::string& cpOrderId, const std::string& serverId,
                   const std::string& roleId);
    void loadHwSubscribeDetail(const std::string& ids);
    void openSubsCenter(const std::string& goodId);
    std::string getUserId();
    std::string getSDKVersion();
    std::string getDeviceManuf();
    std::string getDeviceModel();
    void trackEvent(const std::string& eventName, const std::string& eventKey, const std::string& eventValue);
    void ISSupportASTC(bool support);
    void StartAuthRealName(const std::string& url);
    void deleteAccount();
    void QRCodeScan(int app_id, const std::string& role_id, const std::string& role_name);
    void showAlbumPermissonDialog();
    void setProtocolState(bool analytice_storage, bool ad_storage, bool ad_user_data, bool ad_presonalization);

private:
    NorvaneSupportAndroid();
    static std::unique_ptr<NorvaneSupportAndroid> instance;
    Engine::JavaObject ao;  // the host activity; null when there is none
};

}  // namespace norvanesdk
