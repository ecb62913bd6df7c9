/*
 * Fills the engine's type registry with the launcher's classes, each under its dotted full name
 * and, where given, with its base type. Code that holds just a name can then reach the class:
 * LaunchProcedureSupport::ChangeProcedure, for one, looks its target up with TypeRegistry::Find.
 * The one function registers the resource and SDK types first and then this module's own, so it
 * has to run before the first lookup by name.
 */
#include "BuiltinAOT/Game/GameTypes.h"

#include <mutex>

#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/App/SDK/NorvCustomerSdk.h"
#include "BuiltinAOT/Game/App/SDK/SDKListener.h"
#include "BuiltinAOT/Game/App/SDK/SdkInitEventFailed.h"
#include "BuiltinAOT/Game/App/SDK/SdkInitEventSucceed.h"
#include "BuiltinAOT/Game/Base/DontDestroy.h"
#include "BuiltinAOT/Game/Base/Main.h"
#include "BuiltinAOT/Game/Debug/DebugHelper.h"
#include "BuiltinAOT/Game/EventArgs/BackBtnGameAppEventArgs.h"
#include "BuiltinAOT/Game/EventArgs/RestartHotfixGameAppEventArgs.h"
#include "BuiltinAOT/Framework/Resource/ResourceTypes.h"
#include "BuiltinAOT/Game/Helper/GameAppHelper.h"
#include "BuiltinAOT/Game/Procedure/ProcedureHotUpdateCheckVersion.h"
#include "BuiltinAOT/Game/Procedure/ProcedureHotUpdateDownloadFile.h"
#include "BuiltinAOT/Game/Procedure/ProcedureInitResource.h"
#include "BuiltinAOT/Game/Procedure/ProcedureLaunch.h"
#include "BuiltinAOT/Game/Procedure/ProcedureSplash.h"
#include "BuiltinAOT/Game/Procedure/ProcedureUpdateInAppStore.h"
#include "Engine/Component.h"
#include "Engine/Type.h"
#include "Plugins/script/SDK/NorvaneSDKListener.h"
#include "Plugins/script/SdkTypes.h"

namespace ZK::Game {

void RegisterGameTypes() {
    // The flag lets the list run once per process. Threads that call at the same time wait in
    // call_once until the first one has finished, so every caller returns to a complete registry.
    // Should the lambda throw, the flag stays unset and the next call runs the list again.
    static std::once_flag once;
    std::call_once(once, [] {
        using Engine::RegisterType;
        // These two calls come before the list because classes below derive from library types;
        // SDKListener, for example, names a norvanesdk class as its base.
        RegisterResourceTypes();
        norvanesdk::RegisterSdkTypes();

        // One line per class, in any order.
        RegisterType<InitSdk>("ZK.Game.InitSdk").Base<Engine::ScriptComponent>();
        RegisterType<SDKListener>("ZK.Game.SDKListener").Base<norvanesdk::NorvaneSDKListener>();
        // The string is the lookup key and is independent of the C++ identifier: renaming a class
        // without its string keeps lookups working, while changing the string breaks callers that
        // spell it out.
        RegisterType<SdkInitEventSucceed>("ZK.Game.SdkInitEventSucceed").Base<ZK::FW::GameEventArgs>();
        RegisterType<SdkInitEventFailed>("ZK.Game.SdkInitEventFailed").Base<ZK::FW::GameEventArgs>();
        RegisterType<NorvCustomerSdk>("ZK.Game.NorvCustomerSdk").Base<ZK::FW::GameEventArgs>();
        // Entry and hub.
        RegisterType<Main>("ZK.Game.Main").Base<Engine::ScriptComponent>();
        RegisterType<DontDestroy>("ZK.Game.DontDestroy").Base<Engine::ScriptComponent>();
        RegisterType<DebugHelper>("ZK.Game.DebugHelper").Base<Engine::ScriptComponent>();
        // Registered without a base: the class serves as the type of the sender object that
        // GameAppHelper::Sender returns.
        RegisterType<GameAppHelper>("ZK.Game.GameAppHelper");
        // App events.
        RegisterType<BackBtnGameAppEventArgs>("ZK.Game.BackBtnGameAppEventArgs").Base<ZK::FW::GameEventArgs>();
        RegisterType<RestartHotfixGameAppEventArgs>("ZK.Game.RestartHotfixGameAppEventArgs")
            .Base<ZK::FW::GameEventArgs>();
        // Launch procedures.
        RegisterType<ProcedureLaunch>("ZK.Game.ProcedureLaunch").Base<ZK::FW::ProcedureBase>();
        // The base given here must match the C++ base class, since the registry can't work it out
        // from the name.
        RegisterType<ProcedureSplash>("ZK.Game.ProcedureSplash").Base<ZK::FW::ProcedureBase>();
        RegisterType<ProcedureInitResource>("ZK.Game.ProcedureInitResource").Base<ZK::FW::ProcedureBase>();
        RegisterType<ProcedureHotUpdateCheckVersion>("ZK.Game.ProcedureHotUpdateCheckVersion")
            .Base<ZK::FW::ProcedureBase>();
        RegisterType<ProcedureUpdateInAppStore>("ZK.Game.ProcedureUpdateInAppStore").Base<ZK::FW::ProcedureBase>();
        RegisterType<ProcedureHotUpdateDownloadFile>("ZK.Game.ProcedureHotUpdateDownloadFile")
            .Base<ZK::FW::ProcedureBase>();
    });
}

}  // namespace ZK::Game
