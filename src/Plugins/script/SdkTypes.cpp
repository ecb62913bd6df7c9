/*
 * Registers the engine's types first, then NorvaneSDKListener under its qualified name with
 * ScriptComponent as its base.
 */
#include "Plugins/script/SdkTypes.h"

#include "Engine/EngineTypes.h"
#include "Plugins/script/SDK/NorvaneSDKListener.h"

namespace norvanesdk {

void RegisterSdkTypes() {
    Engine::RegisterEngineTypes();
    Engine::RegisterType<NorvaneSDKListener>("norvanesdk.NorvaneSDKListener").Base<Engine::ScriptComponent>();
}

}  // namespace norvanesdk
