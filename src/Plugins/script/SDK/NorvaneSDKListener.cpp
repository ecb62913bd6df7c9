/*
 * Passes texts sent under kCallbackMethod to NorvNativeBack and answers false for other names.
 */
#include "Plugins/script/SDK/NorvaneSDKListener.h"

namespace norvanesdk {

bool NorvaneSDKListener::ReceiveMessage(const std::string& method, const std::string& text) {
    if (method != kCallbackMethod) return false;
    NorvNativeBack(text);
    return true;
}

}  // namespace norvanesdk
