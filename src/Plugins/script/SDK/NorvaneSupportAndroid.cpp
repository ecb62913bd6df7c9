/*
 * Turns SDK operations into calls of named Java methods on ao, the host activity object that the
 * constructor fetches once and the methods share. The names are strings, so the compiler notices
 * neither a misspelt name nor arguments in the wrong order. Methods with a result hand back what
 * the Java call returned, unchanged; the others return nothing, and later answers travel to the
 * scene object whose name setListener sent. The few operations without a Java method give a fixed
 * result and never touch ao, so they work even without a host activity.
 */
#include "Plugins/script/SDK/NorvaneSupportAndroid.h"

#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Plugins/script/SDK/NorvaneSDKListener.h"

namespace norvanesdk {

// Starts empty and owns the object; getInstance fills it and ResetInstance empties it.
std::unique_ptr<NorvaneSupportAndroid> NorvaneSupportAndroid::instance;

// Creates the object on first use. The constructor is private, so std::make_unique could not reach
// it, hence the plain new. The check takes no lock, which is why calls must stay on one thread.
NorvaneSupportAndroid* NorvaneSupportAndroid::getInstance() {
    if (!instance) instance.reset(new NorvaneSupportAndroid());
    return instance.get();
}

// Destroys the object, so pointers obtained earlier from getInstance dangle; callers must fetch a
// new one.
void NorvaneSupportAndroid::ResetInstance() {
    instance.reset();
}

// Leaves ao null when the lookup raises a JavaException, so construction still succeeds. The
// failed lookup is not repeated: getInstance keeps returning this object until ResetInstance is
// called.
NorvaneSupportAndroid::NorvaneSupportAndroid() {
    // A player class that cannot be reached counts as a missing host activity.
    try {
        // Both the class lookup and the field read sit inside the try, so a failure of either one
        // ends in the same warning.
        ao = Engine::JavaClass(Engine::kJavaPlayerClass)
                 .GetStatic<Engine::JavaObject>(Engine::kJavaCurrentActivityField);
    } catch (const Engine::JavaException& e) {
        Engine::Debug::LogWarning(std::string("NorvaneSupportAndroid: the host activity cannot be read: ") + e.what());
    }
}

// Sends Java the name of the listener's scene object, not the listener itself. The name is read at
// this moment, so a later rename is not passed on unless this is called again. On a failed check
// it logs an error and returns, leaving any name sent earlier in place.
void NorvaneSupportAndroid::setListener(NorvaneSDKListener* listener) {
    // The order matters: the null test short-circuits, so GetSceneObject is never called on a null
    // listener.
    if (Engine::IsNull(listener) || !listener->GetSceneObject()) {
        Engine::Debug::LogError("set NorvaneSDKListener error, listener is null");
        return;
    }
    const std::string& name = listener->GetSceneObject()->Name();
    Engine::Debug::Log("set NorvaneSDKListener, listener object name: " + name);
    // Tested here so that a missing activity ends in a log entry; without it the call below would
    // throw.
    if (ao.IsNull()) {
        Engine::Debug::LogError("setListener error, current activity is null");
        return;
    }
    ao.Call("setListenerObjectName", name);
}

// Makes the same Java call as isDebug, so the later of the two calls decides what Java was last
// told.
void NorvaneSupportAndroid::setDebug(bool debug) {
    ao.Call("requestDebug", debug);
}

// The five arguments must keep this order and these types, because they are matched against the
// Java method only at run time.
void NorvaneSupportAndroid::initSDK(int gameId, int channel, const std::string& device_language,
                                    const std::string& res_version, bool openV2) {
    ao.Call("requestInit", gameId, channel, device_language, res_version, openV2);
}

void NorvaneSupportAndroid::initNorvaneConfig(const std::string& configFileName) {
    ao.Call("initNorvaneConfig", configFileName);
}

void NorvaneSupportAndroid::supportPGS(bool support) {
    ao.Call("supportPGS", support);
}

void NorvaneSupportAndroid::CloseBuildNewAccount(bool isClose) {
    ao.Call("openBuildNewAccount", isClose);
}

void NorvaneSupportAndroid::Login(const std::string& language, const std::string& thirdChannel, int type) {
    ao.Call("requestLogin", language, thirdChannel, type);
}

void NorvaneSupportAndroid::thirdBusness(int type, const std::string& thirdChannel) {
    ao.Call("thirdBusness", type, thirdChannel);
}

void NorvaneSupportAndroid::CreateRole(const std::string& language) {
    ao.Call("requestCreateRole", language);
}

// Returns void despite its name: the token is not available when this returns, and an answer can
// only come through the listener.
void NorvaneSupportAndroid::getFireBaseToken() {
    ao.Call("getFireBaseToken");
}

void NorvaneSupportAndroid::GetAppleRemotePushToken() {
    // no Java call on Android: does nothing
}

std::string NorvaneSupportAndroid::getAdId() {
    return ao.Call<std::string>("getAdId");
}

// Returns its value directly from the Java call, unlike getFireBaseToken.
std::string NorvaneSupportAndroid::getOpenByUrl() {
    return ao.Call<std::string>("getOpenByUrl");
}

bool NorvaneSupportAndroid::OpenUrl(const std::string& /*url*/) {
    return false;  // no Java call on Android
}

bool NorvaneSupportAndroid::IsInstallApp(const std::string& /*scheme*/) {
    return false;  // no Java call on Android
}

// The Java name is spelled "requestPermisson"; correcting the spelling here alone would make the
// lookup fail.
void NorvaneSupportAndroid::requestPermission(const std::string& permission, int requestcode) {
    ao.Call("requestPermisson", permission, requestcode);
}

// The Java method has another name, "jumpToEntry", so search for that one on the Java side.
void NorvaneSupportAndroid::jumpToMoudle(const std::string& moudle) {
    ao.Call("jumpToEntry", moudle);
}

// All seven arguments are strings, so two swapped ones compile and run but file values under the
// wrong fields. The Java name is "updateUserInfo".
void NorvaneSupportAndroid::updateRoleInfo(const std::string& languageCode, const std::string& sdkAccountId,
                                           const std::string& cpAccountId, const std::string& playerId,
                                           const std::string& serverId, const std::string& nickName,
                                           const std::string& headBase64) {
    ao.Call("updateUserInfo", languageCode, sdkAccountId, cpAccountId, playerId, serverId, nickName, headBase64);
}

void NorvaneSupportAndroid::queryUnreadMessageNumber() {
    ao.Call("queryUnreadMessageNumber");
}

// The Java name has a capital F, "getAppsFlyerId", and Java method names are case-sensitive.
std::string NorvaneSupportAndroid::getAppsflyerId() {
    return ao.Call<std::string>("getAppsFlyerId");
}

// Shares the Java name "trackEvent" with TrackEvent; two strings instead of three select the other
// overload.
void NorvaneSupportAndroid::trackEventMoreAttribute(const std::string& eventName, const std::string& eventInfo) {
    ao.Call("trackEvent", eventName, eventInfo);
}

void NorvaneSupportAndroid::TrackEvent(const std::string& eventName, const std::string& eventKey,
                                       const std::string& eventValue) {
    ao.Call("trackEvent", eventName, eventKey, eventValue);
}

void NorvaneSupportAndroid::openMDA(const std::string& userProtocolUrl, const std::string& privateProtocolUrl,
                                    bool needSecondaryPopup) {
    ao.Call("openMDA", userProtocolUrl, privateProtocolUrl, needSecondaryPopup);
}

// The product comes first and the order id second, whereas iptCoinsPay starts with the order id
// and ends with the product.
void NorvaneSupportAndroid::Pay(const std::string& goodId, const std::string& cpOrderId, const std::string& serverId,
                                const std::string& roleId) {
    ao.Call("requestPay", goodId, cpOrderId, serverId, roleId);
}

void NorvaneSupportAndroid::GetStorefront() {
    // no Java call on Android: does nothing
}

void NorvaneSupportAndroid::OpenAccountModule() {
    ao.Call("openAccountModule");
}

void NorvaneSupportAndroid::LoadGoodsDetail(const std::string& dataResource, int type) {
    ao.Call("loadGoodsDetail", dataResource, type);
}

void NorvaneSupportAndroid::firebaseEvent(const std::string& event_name, const std::string& key,
                                          const std::string& event_info) {
    ao.Call("requestFireBaseEvent", event_name, key, event_info);
}

// Uses the same Java name as firebaseEvent but passes two strings, leaving out the separate key.
void NorvaneSupportAndroid::firebaseEventMoreAttribute(const std::string& event_name, const std::string& event_info) {
    ao.Call("requestFireBaseEvent", event_name, event_info);
}

// The Java name ends in a capital "ID", unlike this method's.
std::string NorvaneSupportAndroid::getDeviceId() {
    return ao.Call<std::string>("getDeviceID");
}

std::string NorvaneSupportAndroid::GetDeviceLanguage() {
    return ao.Call<std::string>("requestDeviceLanguage");
}

void NorvaneSupportAndroid::initdatasdk(const std::string& distinctId) {
    ao.Call("initDataSdk", distinctId);
}

void NorvaneSupportAndroid::NorvTrackEvent(const std::string& eventName, const std::string& eventValues) {
    ao.Call("reportEventData", eventName, eventValues);
}

void NorvaneSupportAndroid::NorvTrackUserEvent(const std::string& eventParams) {
    ao.Call("reportUserEvent", eventParams);
}

void NorvaneSupportAndroid::initAdSDK(int game_id, const std::string& game_slot_ids) {
    ao.Call("initAdSDK", game_id, game_slot_ids);
}

void NorvaneSupportAndroid::ShowDebuggerView() {
    ao.Call("showDebugger");
}

// Asks Java afresh on each call; nothing is cached here, so the answer holds only for the moment
// of asking.
bool NorvaneSupportAndroid::IsReady(const std::string& gameslotId) {
    return ao.Call<bool>("isReady", gameslotId);
}

// Does not consult IsReady first; a caller who wants that check makes it beforehand with the same
// slot id.
void NorvaneSupportAndroid::showAd(const std::string& game_slot_id) {
    ao.Call("show", game_slot_id);
}

void NorvaneSupportAndroid::SelectCustomPic(const std::string& type, int width, int height) {
    ao.Call("selectCustomImage", type, width, height);
}

// Callers must treat the empty string as "no information" and not try to parse it.
std::string NorvaneSupportAndroid::GetSafeArea() {
    return "";  // no Java call on Android
}

void NorvaneSupportAndroid::JumpNorvWeb(const std::string& jumpInfo) {
    ao.Call("jumpNorvWeb", jumpInfo);
}

// Bound to the Java method "jumpGooglePlayStore", so the package name is meant for that store.
void NorvaneSupportAndroid::JumpStore(const std::string& packName) {
    ao.Call("jumpGooglePlayStore", packName);
}

void NorvaneSupportAndroid::share(const std::string& channel, int shareType, const std::string& path,
                                  const std::string& content) {
    ao.Call("share", channel, shareType, path, content);
}

std::string NorvaneSupportAndroid::GetDeviceMemInfos() {
    return ao.Call<std::string>("getDeviceMemoryInfo");
}

void NorvaneSupportAndroid::ShowToast(const std::string& msg) {
    ao.Call("showToast", msg);
}

bool NorvaneSupportAndroid::isEmulator() {
    return ao.Call<bool>("checkEmulator");
}

void NorvaneSupportAndroid::GetGrayControl() {
    ao.Call("getControl");
}

void NorvaneSupportAndroid::loadFBFriendsData() {
    ao.Call("loadFriends");
}

void NorvaneSupportAndroid::ShareToFacebook(const std::string& link) {
    ao.Call("shareInviteLink", link);
}

void NorvaneSupportAndroid::norvSelectImg(const std::string& type, int maxWidth, int maxHeight) {
    ao.Call("norvSelectImg", type, maxWidth, maxHeight);
}

void NorvaneSupportAndroid::initVideoAds(const std::string& adsGameId, bool userConsent, bool testMode) {
    ao.Call("initVideoAds", adsGameId, userConsent, testMode);
}

// A setter despite its name: it returns nothing and forwards the flag.
void NorvaneSupportAndroid::isDebug(bool isDebug) {
    ao.Call("requestDebug", isDebug);
}

void NorvaneSupportAndroid::needShowLoginLoading(bool showloading) {
    ao.Call("needShowLoginLoading", showloading);
}

// Returns the Java method's own success flag, so the caller can tell whether the copy was
// accepted.
bool NorvaneSupportAndroid::copy(const std::string& str) {
    return ao.Call<bool>("copy", str);
}

// Order id, server, role, product: this differs from Pay, and since all four are strings the
// compiler cannot catch a mix-up.
void NorvaneSupportAndroid::iptCoinsPay(const std::string& cp_orderId, const std::string& serverId,
                                        const std::string& roleId, const std::string& productId) {
    ao.Call("iptCoinsPay", cp_orderId, serverId, roleId, productId);
}

void NorvaneSupportAndroid::bind(const std::string& channel) {
    ao.Call("requestBind", channel);
}

void NorvaneSupportAndroid::unbind(const std::string& channel) {
    ao.Call("requestUnBind", channel);
}

bool NorvaneSupportAndroid::isBind(const std::string& channel) {
    return ao.Call<bool>("requestIsBind", channel);
}

// Differs from Pay only in the case of its name and makes the same Java call with the same
// argument order, so a change to one belongs in both.
void NorvaneSupportAndroid::pay(const std::string& goodsId, const std::string& cpOrderId, const std::string& serverId,
                                const std::string& roleId) {
    ao.Call("requestPay", goodsId, cpOrderId, serverId, roleId);
}

void NorvaneSupportAndroid::bazaarPay(const std::string& goodsId, const std::string& cpOrderId,
                                      const std::string& serverId, const std::string& roleId) {
    ao.Call("requestBaZaarPay", goodsId, cpOrderId, serverId, roleId);
}

void NorvaneSupportAndroid::loadHwSubscribeDetail(const std::string& ids) {
    ao.Call("requestHwSubsDetails", ids);
}

void NorvaneSupportAndroid::openSubsCenter(const std::string& goodId) {
    ao.Call("openSubsCenter", goodId);
}

std::string NorvaneSupportAndroid::getUserId() {
    return ao.Call<std::string>("getUserId");
}

std::string NorvaneSupportAndroid::getSDKVersion() {
    return ao.Call<std::string>("getSDKVersion");
}

std::string NorvaneSupportAndroid::getDeviceManuf() {
    return ao.Call<std::string>("requestDeviceManuf");
}

std::string NorvaneSupportAndroid::getDeviceModel() {
    return ao.Call<std::string>("requestDeviceModel");
}

// Identical in effect to TrackEvent, which sends the same three strings to the same Java method.
void NorvaneSupportAndroid::trackEvent(const std::string& eventName, const std::string& eventKey,
                                       const std::string& eventValue) {
    ao.Call("trackEvent", eventName, eventKey, eventValue);
}

void NorvaneSupportAndroid::ISSupportASTC(bool support) {
    ao.Call("supportASTC", support);
}

void NorvaneSupportAndroid::StartAuthRealName(const std::string& url) {
    ao.Call("startAuthRealName", url);
}

void NorvaneSupportAndroid::deleteAccount() {
    ao.Call("deleteAccount");
}

void NorvaneSupportAndroid::QRCodeScan(int app_id, const std::string& role_id, const std::string& role_name) {
    ao.Call("qrCodeScan", app_id, role_id, role_name);
}

// The Java name lacks "Album" and keeps the "Permisson" spelling; both must match the Java side
// exactly.
void NorvaneSupportAndroid::showAlbumPermissonDialog() {
    ao.Call("showPermissonDialog");
}

// Four flags in a row are easy to swap unnoticed; they reach Java in the order declared here.
void NorvaneSupportAndroid::setProtocolState(bool analytice_storage, bool ad_storage, bool ad_user_data,
                                             bool ad_presonalization) {
    ao.Call("setProtocolState", analytice_storage, ad_storage, ad_user_data, ad_presonalization);
}

}  // namespace norvanesdk
