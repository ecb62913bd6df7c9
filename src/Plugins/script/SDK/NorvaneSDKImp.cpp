/*
 * Makes the platform decision for the SDK operations. Apart from openQuesitonWeb, an operation
 * first asks OnAndroid and then forwards its arguments in the same order to the
 * NorvaneSupportAndroid singleton; on other platforms void operations do nothing and queries give
 * an empty string or false. No result is cached and no call is queued for later. The last methods,
 * from setDebug on, have no counterpart in the NorvaneSDK facade and are reached by calling this
 * class directly.
 */
#include "Plugins/script/SDK/NorvaneSDKImp.h"

#include "Engine/Application.h"
#include "Plugins/script/SDK/NorvaneSupportAndroid.h"

namespace norvanesdk {

// Owns the single object; it stays empty until getInstance is first called.
std::unique_ptr<NorvaneSDKImp> NorvaneSDKImp::_instance;

// Creates the object on first use and afterwards returns the same borrowed pointer. Creating it
// does not touch the Android layer, which is first reached when an operation passes the platform
// test.
NorvaneSDKImp* NorvaneSDKImp::getInstance() {
    if (!_instance) _instance.reset(new NorvaneSDKImp());
    return _instance.get();
}

// The platform is a run-time test, not a preprocessor one, so the Android class has to compile and
// link wherever this code is built. New operations need this guard before they touch
// NorvaneSupportAndroid.
bool NorvaneSDKImp::OnAndroid() {
    return Engine::Application::Platform() == Engine::RuntimePlatform::Android;
}

void NorvaneSDKImp::setListener(NorvaneSDKListener* listener) {
    // Off Android the listener is dropped, not stored, so nothing will be delivered to it from
    // here.
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->setListener(listener);
}

// Calls the Android setDebug; the method setDebug near the end, which differs only in the case of
// one letter, calls isDebug instead.
void NorvaneSDKImp::SetDebug(bool debug) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->setDebug(debug);
}

void NorvaneSDKImp::InitSDK(int gameId, int channel, const std::string& device_language, const std::string& res_version,
                            bool openV2) {
    // The guard covers the single statement that follows; a second statement would need braces to
    // stay under it.
    if (OnAndroid())
        NorvaneSupportAndroid::getInstance()->initSDK(gameId, channel, device_language, res_version, openV2);
}

void NorvaneSDKImp::InitNorvaneConfig(const std::string& configFileName) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->initNorvaneConfig(configFileName);
}

void NorvaneSDKImp::SupportPGS(bool support) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->supportPGS(support);
}

void NorvaneSDKImp::CloseBuildNewAccount(bool isClose) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->CloseBuildNewAccount(isClose);
}

void NorvaneSDKImp::Login(const std::string& language, const std::string& thirdChannel, int type) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->Login(language, thirdChannel, type);
}

// The argument order is type, then channel, the reverse of Login.
void NorvaneSDKImp::ThirdBusness(int type, const std::string& thirdChannel) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->thirdBusness(type, thirdChannel);
}

void NorvaneSDKImp::CreateRole(const std::string& language) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->CreateRole(language);
}

void NorvaneSDKImp::getFireBaseToken() {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->getFireBaseToken();
}

void NorvaneSDKImp::GetAppleRemotePushToken() {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->GetAppleRemotePushToken();
}

std::string NorvaneSDKImp::getAdId() {
    // The conditional evaluates only the chosen branch, so the Android singleton is not created or
    // called on other platforms. An empty result can therefore mean a different platform as well
    // as a missing id.
    return OnAndroid() ? NorvaneSupportAndroid::getInstance()->getAdId() : std::string();
}

std::string NorvaneSDKImp::getOpenAppUrl() {
    // The Android layer calls this query getOpenByUrl; it reads a value and opens nothing, unlike
    // OpenUrl.
    return OnAndroid() ? NorvaneSupportAndroid::getInstance()->getOpenByUrl() : std::string();
}

bool NorvaneSDKImp::OpenUrl(const std::string& url) {
    // The && stops at a false platform test, so the Android call runs only on Android and its
    // answer becomes the result.
    return OnAndroid() && NorvaneSupportAndroid::getInstance()->OpenUrl(url);
}

bool NorvaneSDKImp::isInstallApp(const std::string& scheme) {
    // False is not proof that the app is absent, since it is also the answer off Android.
    return OnAndroid() && NorvaneSupportAndroid::getInstance()->IsInstallApp(scheme);
}

void NorvaneSDKImp::RequestPermission(const std::string& permission, int requestcode) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->requestPermission(permission, requestcode);
}

void NorvaneSDKImp::JumpToMoudle(const std::string& moudle) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->jumpToMoudle(moudle);
}

// All seven parameters have the same type, so a changed order here would compile and put values in
// the wrong fields.
void NorvaneSDKImp::UpdateRoleInfo(const std::string& languageCode, const std::string& sdkAccountId,
                                   const std::string& cpAccountId, const std::string& playerId,
                                   const std::string& serverId, const std::string& nickName,
                                   const std::string& headBase64) {
    if (OnAndroid())
        NorvaneSupportAndroid::getInstance()->updateRoleInfo(languageCode, sdkAccountId, cpAccountId, playerId,
                                                             serverId, nickName, headBase64);
}

void NorvaneSDKImp::queryUnreadMessageNumber() {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->queryUnreadMessageNumber();
}

std::string NorvaneSDKImp::getAppsflyerID() {
    return OnAndroid() ? NorvaneSupportAndroid::getInstance()->getAppsflyerId() : std::string();
}

// The attributes travel as one string, passed on without being parsed or checked.
void NorvaneSDKImp::trackEventMoreAttribute(const std::string& eventName, const std::string& eventInfo) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->trackEventMoreAttribute(eventName, eventInfo);
}

void NorvaneSDKImp::TrackEvent(const std::string& eventName, const std::string& eventKey,
                               const std::string& eventValue) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->TrackEvent(eventName, eventKey, eventValue);
}

void NorvaneSDKImp::openMDA(const std::string& userProtocolUrl, const std::string& privateProtocolUrl,
                            bool needSecondaryPopup) {
    if (OnAndroid())
        NorvaneSupportAndroid::getInstance()->openMDA(userProtocolUrl, privateProtocolUrl, needSecondaryPopup);
}

// Returns nothing, so a caller learns the outcome of a payment from the callback events, not from
// this call.
void NorvaneSDKImp::Pay(const std::string& goodId, const std::string& cpOrderId, const std::string& serverId,
                        const std::string& roleId) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->Pay(goodId, cpOrderId, serverId, roleId);
}

void NorvaneSDKImp::GetStorefront() {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->GetStorefront();
}

void NorvaneSDKImp::OpenAccountModule() {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->OpenAccountModule();
}

void NorvaneSDKImp::LoadGoodsDetail(const std::string& dataResource, int type) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->LoadGoodsDetail(dataResource, type);
}

void NorvaneSDKImp::firebaseEvent(const std::string& event_name, const std::string& key,
                                  const std::string& event_info) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->firebaseEvent(event_name, key, event_info);
}

void NorvaneSDKImp::firebaseEventMoreAttribute(const std::string& event_name, const std::string& event_info) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->firebaseEventMoreAttribute(event_name, event_info);
}

std::string NorvaneSDKImp::GetDeviceId() {
    // The Android method starts with a small g here, but GetDeviceLanguage below keeps its
    // capital; the case must match the method that is called.
    return OnAndroid() ? NorvaneSupportAndroid::getInstance()->getDeviceId() : std::string();
}

std::string NorvaneSDKImp::GetDeviceLanguage() {
    return OnAndroid() ? NorvaneSupportAndroid::getInstance()->GetDeviceLanguage() : std::string();
}

void NorvaneSDKImp::InitDataSDK(const std::string& distinctId) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->initdatasdk(distinctId);
}

void NorvaneSDKImp::NorvTrackEvent(const std::string& eventName, const std::string& eventValues) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->NorvTrackEvent(eventName, eventValues);
}

void NorvaneSDKImp::NorvTrackUserEvent(const std::string& eventParams) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->NorvTrackUserEvent(eventParams);
}

void NorvaneSDKImp::InitAdSDK(int game_id, const std::string& game_slot_ids) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->initAdSDK(game_id, game_slot_ids);
}

void NorvaneSDKImp::ShowDebuggerView() {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->ShowDebuggerView();
}

// Off Android no slot is ever ready, so a caller that waits for true would wait without end there.
bool NorvaneSDKImp::IsReady(const std::string& gameslotId) {
    return OnAndroid() && NorvaneSupportAndroid::getInstance()->IsReady(gameslotId);
}

// Forwards without testing IsReady.
void NorvaneSDKImp::ShowAd(const std::string& game_slot_id) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->showAd(game_slot_id);
}

// The facade passes "1" or "2" as the type; a direct caller can pass other text, which is
// forwarded unchecked.
void NorvaneSDKImp::SelectCustomPic(const std::string& type, int width, int height) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->SelectCustomPic(type, width, height);
}

std::string NorvaneSDKImp::GetSafeArea() {
    // Off Android the text is empty, so a caller needs its own fallback area before it parses the
    // result.
    return OnAndroid() ? NorvaneSupportAndroid::getInstance()->GetSafeArea() : std::string();
}

void NorvaneSDKImp::JumpNorvWeb(const std::string& jumpInfo) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->JumpNorvWeb(jumpInfo);
}

void NorvaneSDKImp::JumpStore(const std::string& packName) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->JumpStore(packName);
}

void NorvaneSDKImp::Share(const std::string& channel, int shareType, const std::string& path,
                          const std::string& content) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->share(channel, shareType, path, content);
}

std::string NorvaneSDKImp::GetDeviceMemInfos() {
    return OnAndroid() ? NorvaneSupportAndroid::getInstance()->GetDeviceMemInfos() : std::string();
}

void NorvaneSDKImp::ShowToast(const std::string& msg) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->ShowToast(msg);
}

// Off Android the answer is false without a check of the device.
bool NorvaneSDKImp::IsEmulator() {
    return OnAndroid() && NorvaneSupportAndroid::getInstance()->isEmulator();
}

void NorvaneSDKImp::GetGrayControl() {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->GetGrayControl();
}

void NorvaneSDKImp::loadFBFriendsData() {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->loadFBFriendsData();
}

void NorvaneSDKImp::ShareToFacebook(const std::string& link) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->ShareToFacebook(link);
}

// Reaches norvSelectImg, a different Android method from the one that SelectCustomPic uses. The
// two sizes go through unchanged, even if zero or negative.
void NorvaneSDKImp::SelectPic(const std::string& type, int maxWidth, int maxHeight) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->norvSelectImg(type, maxWidth, maxHeight);
}

// The two flags are adjacent bools, so swapping consent and test mode would not be caught by the
// compiler.
void NorvaneSDKImp::InitVideoAds(const std::string& adsGameId, bool userConsent, bool testMode) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->initVideoAds(adsGameId, userConsent, testMode);
}

// Distinct from SetDebug above: despite its name, the Android isDebug is given the flag as an
// argument and its result, if any, is not used.
void NorvaneSDKImp::setDebug(bool isDebug) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->isDebug(isDebug);
}

// Only passes the flag on; no copy is kept, so the current setting can't be read back from this
// class.
void NorvaneSDKImp::needShowLoginLoading(bool showloading) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->needShowLoginLoading(showloading);
}

// Calls the Android copy and returns its answer; off Android nothing is copied and the result is
// false.
bool NorvaneSDKImp::copyData(const std::string& str) {
    return OnAndroid() && NorvaneSupportAndroid::getInstance()->copy(str);
}

// The order is order id, server, role, product. Pay starts with the product, so arguments can't be
// carried over from one call to the other in the same positions.
void NorvaneSDKImp::iptCoinsPay(const std::string& cp_orderId, const std::string& serverId, const std::string& roleId,
                                const std::string& productId) {
    if (OnAndroid()) NorvaneSupportAndroid::getInstance()->iptCoinsPay(cp_orderId, serverId, roleId, productId);
}

void NorvaneSDKImp::openQuesitonWeb() {
    // no Java call: does nothing
}

}  // namespace norvanesdk
