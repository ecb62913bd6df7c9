/*
 * Passes the public SDK operations on to the NorvaneSDKImp singleton, keeping the arguments in
 * their order. The platform test is made in that next layer, so nothing here depends on the
 * platform. Apart from its own lazily created instance the class holds no state, and it neither
 * checks arguments nor enforces an order of calls. Some operations have a different name or letter
 * case one layer down, which matters when a call is traced.
 */
#include "Plugins/script/SDK/NorvaneSDK.h"

#include "Plugins/script/SDK/NorvaneSDKImp.h"

namespace norvanesdk {

// Empty until the first GetInstance call. It owns the object, so callers hold a borrowed pointer
// that they must not delete.
std::unique_ptr<NorvaneSDK> NorvaneSDK::_instance;

NorvaneSDK* NorvaneSDK::GetInstance() {
    // The constructor is private, so std::make_unique could not call it; reset with new works
    // because this is a member function. The test and the creation take no lock and rely on the
    // main-thread rule.
    if (!_instance) _instance.reset(new NorvaneSDK());
    return _instance.get();
}

// The pointer is handed on and not kept here, so this class takes no ownership of the listener.
void NorvaneSDK::SetListener(NorvaneSDKListener* listener) {
    NorvaneSDKImp::getInstance()->setListener(listener);
}

void NorvaneSDK::SetDebug(bool debug) {
    // NorvaneSDKImp also has a setDebug with a small s, which ends in a different Android method;
    // the capital letter selects the right one.
    NorvaneSDKImp::getInstance()->SetDebug(debug);
}

// No record is kept that initialisation was requested or has finished, so later operations are
// forwarded whether or not it has.
void NorvaneSDK::InitSDK(int gameId, int channel, const std::string& device_language, const std::string& res_version,
                         bool openV2) {
    NorvaneSDKImp::getInstance()->InitSDK(gameId, channel, device_language, res_version, openV2);
}

void NorvaneSDK::InitNorvaneConfig(const std::string& configFileName) {
    NorvaneSDKImp::getInstance()->InitNorvaneConfig(configFileName);
}

void NorvaneSDK::SupportPGS(bool support) {
    NorvaneSDKImp::getInstance()->SupportPGS(support);
}

void NorvaneSDK::CloseBuildNewAccount(bool isClose) {
    NorvaneSDKImp::getInstance()->CloseBuildNewAccount(isClose);
}

// The channel comes before the type here, while ThirdBusness takes the type first. Neither value
// is checked against the constants that the class declares.
void NorvaneSDK::Login(const std::string& language, const std::string& thirdChannel, int type) {
    NorvaneSDKImp::getInstance()->Login(language, thirdChannel, type);
}

void NorvaneSDK::ThirdBusness(int type, const std::string& thirdChannel) {
    NorvaneSDKImp::getInstance()->ThirdBusness(type, thirdChannel);
}

void NorvaneSDK::CreateRole(const std::string& language) {
    NorvaneSDKImp::getInstance()->CreateRole(language);
}

void NorvaneSDK::GetFireBaseToken() {
    NorvaneSDKImp::getInstance()->getFireBaseToken();
}

void NorvaneSDK::GetAppleRemotePushToken() {
    NorvaneSDKImp::getInstance()->GetAppleRemotePushToken();
}

std::string NorvaneSDK::GetAdId() {
    return NorvaneSDKImp::getInstance()->getAdId();
}

// The name changes on the way down: getOpenAppUrl in NorvaneSDKImp, then getOpenByUrl in the
// Android layer.
std::string NorvaneSDK::GetOpenUrl() {
    return NorvaneSDKImp::getInstance()->getOpenAppUrl();
}

// False covers both a call made off Android and a false answer from the Android layer; the caller
// can't tell them apart.
bool NorvaneSDK::OpenUrl(const std::string& url) {
    return NorvaneSDKImp::getInstance()->OpenUrl(url);
}

bool NorvaneSDK::IsInstallApp(const std::string& scheme) {
    return NorvaneSDKImp::getInstance()->isInstallApp(scheme);
}

void NorvaneSDK::RequestPermission(const std::string& permission, int requestcode) {
    NorvaneSDKImp::getInstance()->RequestPermission(permission, requestcode);
}

void NorvaneSDK::JumpToMoudle(const std::string& moudle) {
    NorvaneSDKImp::getInstance()->JumpToMoudle(moudle);
}

// Seven strings in a row give the compiler no means to notice two that are swapped, so the order
// must stay the same through the layers.
void NorvaneSDK::UpdateRoleInfo(const std::string& languageCode, const std::string& sdkAccountId,
                                const std::string& cpAccountId, const std::string& playerId,
                                const std::string& serverId, const std::string& nickName,
                                const std::string& headBase64) {
    NorvaneSDKImp::getInstance()->UpdateRoleInfo(languageCode, sdkAccountId, cpAccountId, playerId, serverId, nickName,
                                                 headBase64);
}

void NorvaneSDK::QueryUnreadMessageNumber() {
    NorvaneSDKImp::getInstance()->queryUnreadMessageNumber();
}

std::string NorvaneSDK::GetAppsflyerID() {
    return NorvaneSDKImp::getInstance()->getAppsflyerID();
}

// Sends the attributes as one string whose format is not examined here; TrackEvent instead takes a
// single key and value.
void NorvaneSDK::TrackEventMoreAttribute(const std::string& eventName, const std::string& eventInfo) {
    NorvaneSDKImp::getInstance()->trackEventMoreAttribute(eventName, eventInfo);
}

void NorvaneSDK::TrackEvent(const std::string& eventName, const std::string& eventKey, const std::string& eventValue) {
    NorvaneSDKImp::getInstance()->TrackEvent(eventName, eventKey, eventValue);
}

void NorvaneSDK::OpenDMA(const std::string& userProtocolUrl, const std::string& privateProtocolUrl,
                         bool needSecondaryPopup) {
    // The layers below spell this operation openMDA.
    NorvaneSDKImp::getInstance()->openMDA(userProtocolUrl, privateProtocolUrl, needSecondaryPopup);
}

// The product comes first here, whereas NorvaneSDKImp::iptCoinsPay takes it last; all four are
// strings, so a mix-up would still compile.
void NorvaneSDK::Pay(const std::string& goodId, const std::string& cpOrderId, const std::string& serverId,
                     const std::string& roleId) {
    NorvaneSDKImp::getInstance()->Pay(goodId, cpOrderId, serverId, roleId);
}

void NorvaneSDK::GetStorefront() {
    NorvaneSDKImp::getInstance()->GetStorefront();
}

void NorvaneSDK::OpenAccountModule() {
    NorvaneSDKImp::getInstance()->OpenAccountModule();
}

void NorvaneSDK::LoadGoodsDetail(const std::string& dataResource, int type) {
    NorvaneSDKImp::getInstance()->LoadGoodsDetail(dataResource, type);
}

void NorvaneSDK::FireBaseEvent(const std::string& event_name, const std::string& key, const std::string& event_info) {
    NorvaneSDKImp::getInstance()->firebaseEvent(event_name, key, event_info);
}

void NorvaneSDK::FireBaseEventMoreAttribute(const std::string& event_name, const std::string& event_info) {
    NorvaneSDKImp::getInstance()->firebaseEventMoreAttribute(event_name, event_info);
}

std::string NorvaneSDK::GetDeviceId() {
    return NorvaneSDKImp::getInstance()->GetDeviceId();
}

std::string NorvaneSDK::GetDeviceLanguage() {
    return NorvaneSDKImp::getInstance()->GetDeviceLanguage();
}

void NorvaneSDK::InitDataSDK(const std::string& distinctId) {
    NorvaneSDKImp::getInstance()->InitDataSDK(distinctId);
}

void NorvaneSDK::NorvTrackEvent(const std::string& eventName, const std::string& eventValues) {
    NorvaneSDKImp::getInstance()->NorvTrackEvent(eventName, eventValues);
}

void NorvaneSDK::NorvTrackUserEvent(const std::string& eventParams) {
    NorvaneSDKImp::getInstance()->NorvTrackUserEvent(eventParams);
}

void NorvaneSDK::InitAdSDK(int game_id, const std::string& game_slot_ids) {
    NorvaneSDKImp::getInstance()->InitAdSDK(game_id, game_slot_ids);
}

void NorvaneSDK::ShowDebuggerView() {
    NorvaneSDKImp::getInstance()->ShowDebuggerView();
}

// False means either that the slot isn't ready or that the platform isn't Android.
bool NorvaneSDK::IsReady(const std::string& gameslotId) {
    return NorvaneSDKImp::getInstance()->IsReady(gameslotId);
}

// Does not ask IsReady itself, so a caller that cares about readiness has to ask first with the
// same slot id.
void NorvaneSDK::ShowAd(const std::string& game_slot_id) {
    NorvaneSDKImp::getInstance()->ShowAd(game_slot_id);
}

void NorvaneSDK::SelectCustomPic(bool isCamera, int width, int height) {
    // The layers below take the source as text: true becomes "1" and false becomes "2", so (false,
    // 200, 100) is sent on as "2", 200, 100.
    NorvaneSDKImp::getInstance()->SelectCustomPic(isCamera ? "1" : "2", width, height);
}

// The area comes back as unparsed text, and a caller must expect it to be empty.
std::string NorvaneSDK::GetSafeArea() {
    return NorvaneSDKImp::getInstance()->GetSafeArea();
}

void NorvaneSDK::JumpNorvWeb(const std::string& jumpInfo) {
    NorvaneSDKImp::getInstance()->JumpNorvWeb(jumpInfo);
}

void NorvaneSDK::JumpStore(const std::string& packName) {
    NorvaneSDKImp::getInstance()->JumpStore(packName);
}

void NorvaneSDK::Share(const std::string& channel, int shareType, const std::string& path, const std::string& content) {
    NorvaneSDKImp::getInstance()->Share(channel, shareType, path, content);
}

std::string NorvaneSDK::GetDeviceMemInfos() {
    return NorvaneSDKImp::getInstance()->GetDeviceMemInfos();
}

void NorvaneSDK::ShowToast(const std::string& msg) {
    NorvaneSDKImp::getInstance()->ShowToast(msg);
}

// Off Android this is false without any detection having run.
bool NorvaneSDK::IsEmulator() {
    return NorvaneSDKImp::getInstance()->IsEmulator();
}

void NorvaneSDK::GetGrayControl() {
    NorvaneSDKImp::getInstance()->GetGrayControl();
}

void NorvaneSDK::LoadFBFriendsData() {
    NorvaneSDKImp::getInstance()->loadFBFriendsData();
}

void NorvaneSDK::ShareToFacebook(const std::string& link) {
    NorvaneSDKImp::getInstance()->ShareToFacebook(link);
}

// Unlike SelectCustomPic, the type is already a string and goes through unchanged.
void NorvaneSDK::SelectPic(const std::string& type, int maxWidth, int maxHeight) {
    NorvaneSDKImp::getInstance()->SelectPic(type, maxWidth, maxHeight);
}

void NorvaneSDK::InitVideoAds(const std::string& adsGameId, bool userConsent, bool testMode) {
    NorvaneSDKImp::getInstance()->InitVideoAds(adsGameId, userConsent, testMode);
}

}  // namespace norvanesdk
