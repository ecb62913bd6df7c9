#pragma once
// The base of the component that receives the publisher SDK's answers. The Java side delivers every answer, a
// JSON record as text, to the method "NorvNativeBack" of the scene object whose name NorvaneSDK::SetListener
// sent; the engine hands it to NorvNativeBack on the main thread.
#include <string>

#include "Engine/Component.h"
#include "Engine/JavaBridge.h"

namespace norvanesdk {

class NorvaneSDKListener : public Engine::ScriptComponent, public Engine::IMessageReceiver {
public:
    static constexpr const char* kCallbackMethod = "NorvNativeBack";

    // One answer of the SDK: the whole record as received.
    virtual void NorvNativeBack(const std::string& result) = 0;

    // Takes texts delivered under "NorvNativeBack".
    bool ReceiveMessage(const std::string& method, const std::string& text) override;
};

}  // namespace norvanesdk
