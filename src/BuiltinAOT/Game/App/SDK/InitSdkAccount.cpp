// InitSdk: login, platform binding, purchases and product details, tokens, the advertising id and the account
// values of the global data cache.
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"

#include <string>

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Game/App/BI/LossTrack.h"
#include "BuiltinAOT/Game/App/SDK/InitSdkInternal.h"
#include "Engine/Format.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/LuaEvent.h"

namespace ZK::Game {

namespace {

// Reads the shared global data cache, so these getters give whatever was last stored under the
// key; the public IP, for example, is put there by RunPublicIpQuery.
std::string CacheValue(const char* key) {
    return ZK::FW::GlobalDataCache::Instance()->Get(key);
}

void CallLua(const std::string& event, const std::string& argument) {
    Norvane::LuaEvent::CallEvent(event, {Engine::LuaValue(argument)});
}

}  // namespace

using InitSdkDetail::Sdk;

// The begin step is recorded before Login, so an attempt that never gets an answer still leaves
// its trace. The matching login_sdk_end is recorded in SDKListener::onNorvLoginSuccess.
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

// Binding and unbinding share one SDK call and differ only in its first argument, 1 here and 2 in
// UnbindPlatform.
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
    // Pay takes the product first and the role last, unlike this method's own parameter order.
    // Role name, role level and expand go only into the log line, and purchaseType is not used.
    Sdk().Pay(productId, orderId, serverId, roleId);
    Engine::Debug::Log("=======ENGINE=========RequestSDKRcharge=========== roleId : " + roleId +
                       " roleName : " + roleName + " roleLevel : " + roleLevel + " serverId : " + serverId +
                       " productId : " + productId + " orderId : " + orderId + " expand : " + expand);
}

void InitSdk::GetSkuDetail(int purchaseType, const std::string& productIdList) {
    Engine::Debug::Log("=======ENGINE=========GetSkuDetail===========");
    // The SDK call takes the product list first and the purchase type second, the reverse of this
    // method.
    Sdk().LoadGoodsDetail(productIdList, purchaseType);
}

void InitSdk::GetToken() {
    Engine::Debug::Log("=======ENGINE=========GetToken=================");
    Sdk().GetFireBaseToken();
}

// Called by SDKListener::fireBaseToken with the text of the record's "data" member; an absent
// member arrives as an empty text and is still handed to Lua.
void InitSdk::OnFirebaseToken(const std::string& token) {
    CallLua("SetToken", token);
}

void InitSdk::OnStorefrontInfo(const std::string& info) {
    // Stored before the event is raised, so code that the event runs already finds the new value.
    _storefrontInfo = info;
    CallLua("OnStorefrontInfo", info);
}

void InitSdk::RequestIdfa() {
    // The flag must be set before the call below, because GetAdId returns an empty text while it
    // is false.
    AllowIosIdfa = true;
    GetAdId();
}

// Gives an empty text until RequestIdfa has allowed the id. After that the first non-empty answer
// is kept and reused, while an empty answer is not remembered, so the next call asks the SDK
// again.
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

}  // namespace ZK::Game
