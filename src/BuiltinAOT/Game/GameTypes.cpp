#include "BuiltinAOT/Game/GameTypes.h"

#include <mutex>

#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/App/SDK/NorvCustomerSdk.h"
#include "BuiltinAOT/Game/App/SDK/SDKListener.h"
#include "BuiltinAOT/Game/App/SDK/SdkInitEventFailed.h"
#include "BuiltinAOT/Game/App/SDK/SdkInitEventSucceed.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/ResourceTypes.h"
#include "Engine/Component.h"
#include "Engine/Type.h"
#include "Plugins/script/SDK/NorvaneSDKListener.h"
#include "Plugins/script/SDK/RegisterSdkTypes.h"

namespace ZK::Game {

void RegisterGameTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Engine::RegisterType;
        RegisterResourceTypes();
        norvanesdk::RegisterSdkTypes();

        // One line per class, in any order.
        RegisterType<InitSdk>("ZK.Game.InitSdk").Base<Engine::ScriptComponent>();
        RegisterType<SDKListener>("ZK.Game.SDKListener").Base<norvanesdk::NorvaneSDKListener>();
        RegisterType<SdkInitEventSucceed>("ZK.Game.SdkInitEventSucceed").Base<ZK::FW::GameEventArgs>();
        RegisterType<SdkInitEventFailed>("ZK.Game.SdkInitEventFailed").Base<ZK::FW::GameEventArgs>();
        RegisterType<NorvCustomerSdk>("ZK.Game.NorvCustomerSdk").Base<ZK::FW::GameEventArgs>();
    });
}

}  // namespace ZK::Game
