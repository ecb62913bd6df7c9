/*
 * Holds the event names as compile-time C strings, so that code handling a callback can test the
 * incoming name against a constant instead of a literal. The class has no state and needs no
 * instance. The values follow no single pattern of prefix or case, so they must be kept exactly as
 * spelled.
 */
#pragma once
// Names of the events that the publisher SDK's callback records carry in "event_name".
namespace norvanesdk {

class NorvEvent {
public:
    // These are plain char pointers, and == between two of them compares addresses; put a
    // std::string on one side to compare the text.
    static constexpr const char* INITSUCCESS = "onInitSuccess";
    static constexpr const char* INITFAILED = "onInitFailed";
    static constexpr const char* LOGINSUCCESS = "onNorvLoginSuccess";
    static constexpr const char* LOGINFAILED = "onNorvLoginFailed";
    static constexpr const char* CANCELLOGIN = "onNorvCancelLogin";
    static constexpr const char* BINDSUCCESS = "onNorvBindSuccess";
    static constexpr const char* BINDFAILED = "onNorvBindFailed";
    static constexpr const char* BINDCANCEL = "onNorvBindCancel";
    // The failed and success values start with "unbind", but the cancel value starts with
    // "onNorv", so these names can't be derived from the bind ones.
    static constexpr const char* UNBINDFAILED = "unbindNorvFailed";
    static constexpr const char* UNBINDSUCCESS = "unbindNorvSuccess";
    static constexpr const char* UNBINDCANCEL = "onNorvUnBindCancel";
    static constexpr const char* PAYSUCCESS = "onNorvPaySuccess";
    static constexpr const char* PAYFAILED = "onNorvPayFailed";
    static constexpr const char* PAYFINISH = "onNorvPayFinish";
    static constexpr const char* PAYCANCEL = "onNorvPayCancel";
    static constexpr const char* SKUSUCCESS = "onNorvSkuSuccess";
    static constexpr const char* SKUFAILED = "onNorvSkuFailed";
    static constexpr const char* FIREBASETOKEN = "fireBaseToken";
    // The name tells only that the load state changed, not to what; the same goes for the play
    // state below.
    static constexpr const char* REWARDADLOADSTATECHANGED = "onRewardLoadStateChanged";
    static constexpr const char* REWARDADPLAYSTATECHANGED = "onRewardPlayStateChanged";
    static constexpr const char* VERIFYRESULT = "verifyResult";
    static constexpr const char* SIMPEHEAD = "customHead";
    static constexpr const char* BINDINFO = "loadBindInfo";
    static constexpr const char* QUESTIONINFO = "loadQuestionDataForResult";
    static constexpr const char* FINISHQUESTION = "finishExamine";
    // Starts with a capital "On", as STOREFRONT_INFO does, which matters in a case-sensitive
    // comparison.
    static constexpr const char* DIAGNOSISNETWORKEND = "OnNetDiagnoFinished";
    static constexpr const char* GET_EMAIL_CODE = "getEmailCode";
    static constexpr const char* CHECK_BIND_STATUS = "checkBindStatus";
    static constexpr const char* VERIFY_EMAIL_CODE = "verifyEmailCode";
    static constexpr const char* UPDATE_PWD_RESULT = "updatePwdResult";
    static constexpr const char* DELETE_ACCOUNT_RESULT = "deleteResult";
    static constexpr const char* CHECK_BIND_ACCOUNT_STATUS = "checkBindAccountStatus";
    static constexpr const char* UNREAD_MESSGE_NUM = "norvUnReadMessage";
    static constexpr const char* DMA_AUTH_RESULT = "dma_auth_result";
    static constexpr const char* INIT_CHATSDK_RESULT = "norvCustomerSdkInit";
    // Mixes an underscore with camel case.
    static constexpr const char* GAMECENTER_SWITCH_ACCOUNT_SUCCESS = "norv_switchAccountSuccess";
    static constexpr const char* SELECT_PIC_NO_CROP_RESULT = "selectImageResult";
    static constexpr const char* ACTIVITY_RESULT = "activityResult";
    static constexpr const char* VIDEO_ADS_INIT_RESULT = "norvVideoAdsInitResult";
    static constexpr const char* STOREFRONT_INFO = "OnStorefrontInfoResult";
};

}  // namespace norvanesdk
