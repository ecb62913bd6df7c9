/*
 * Fills the engine's type registry with the framework's classes, giving each a text name and its
 * base, interface and abstract relations. Those relations are declared by hand here, so they have
 * to be kept in step with the C++ class declarations. The entries run from engine types through
 * interfaces and base classes to the concrete classes, and the service types close the list. The
 * whole pass sits behind one once-flag.
 */
#include "BuiltinAOT/Framework/Base/FrameworkTypes.h"

#include <mutex>

#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/Base/FrameworkServiceTypes.h"
#include "BuiltinAOT/Framework/Base/ILogHelper.h"
#include "BuiltinAOT/Framework/Base/Version.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Framework/Event/IEventManager.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/Fsm/IFsm.h"
#include "BuiltinAOT/Framework/Procedure/IProcedureManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "BuiltinAOT/Framework/ReferencePool/IReference.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePoolComponent.h"
#include "BuiltinAOT/Framework/Utility/Utility.Json.h"
#include "BuiltinAOT/Framework/Utility/Utility.Zip.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultJsonHelper.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultLogHelper.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultVersionHelper.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultZipHelper.h"
#include "Engine/EngineTypes.h"

namespace ZK::FW {

void RegisterFrameworkTypes() {
    static std::once_flag once;
    // Concurrent callers wait until the first one finishes, so each returns to a full registry. If
    // the body throws, the flag stays unset and the next call runs it again. Nothing called in
    // here may call this function, since it would wait on itself.
    std::call_once(once, [] {
        using Engine::RegisterType;
        Engine::RegisterEngineTypes();

        // Interfaces.
        RegisterType<IReference>("ZK.FW.IReference").Interface();
        // The interfaces stand ahead of the classes that name them in Implements below.
        RegisterType<ILogHelper>("ZK.FW.ILogHelper").Interface();
        RegisterType<Utility::Zip::IZipHelper>("ZK.FW.Utility.Zip.IZipHelper").Interface();
        RegisterType<Utility::Json::IJsonHelper>("ZK.FW.Utility.Json.IJsonHelper").Interface();
        RegisterType<Utility::Json::IJsonFields>("ZK.FW.Utility.Json.IJsonFields").Interface();
        RegisterType<Version::IVersionHelper>("ZK.FW.Version.IVersionHelper").Interface();
        RegisterType<IEventManager>("ZK.FW.IEventManager").Interface();
        RegisterType<IFsm>("ZK.FW.IFsm").Interface();
        RegisterType<IProcedureManager>("ZK.FW.IProcedureManager").Interface();

        // Managers and components.
        RegisterType<FrameworkManagerBase>("ZK.FW.FrameworkManagerBase").Base<Engine::ScriptComponent>().Abstract();
        // The declared interface lets a lookup by the IEventManager type find this manager, as
        // FrameworkManagerManager::GetManager tests instances through the registry.
        RegisterType<EventManager>("ZK.FW.EventManager").Base<FrameworkManagerBase>().Implements<IEventManager>();
        RegisterType<FsmManager>("ZK.FW.FsmManager").Base<FrameworkManagerBase>();
        RegisterType<ProcedureManager>("ZK.FW.ProcedureManager")
            .Base<FrameworkManagerBase>()
            .Implements<IProcedureManager>();
        // Derives from the script component directly, so it doesn't count as a
        // FrameworkManagerBase in type checks.
        RegisterType<ReferencePoolComponent>("ZK.FW.ReferencePoolComponent").Base<Engine::ScriptComponent>();

        // Events, states and procedures.
        RegisterType<BaseEventArgs>("ZK.FW.BaseEventArgs").Implements<IReference>().Abstract();
        RegisterType<GameEventArgs>("ZK.FW.GameEventArgs").Base<BaseEventArgs>().Abstract();
        // Each instantiation of the template is a type of its own, so this entry covers the
        // IProcedureManager states only; its argument is spelled out in the name.
        RegisterType<FsmState<IProcedureManager>>("ZK.FW.FsmState<ZK.FW.IProcedureManager>").Abstract();
        RegisterType<ProcedureBase>("ZK.FW.ProcedureBase").Base<FsmState<IProcedureManager>>().Abstract();

        // Default helpers, created from the type names held by the settings manager.
        RegisterType<ZK::Game::DefaultLogHelper>("ZK.Game.DefaultLogHelper").Implements<ILogHelper>();
        RegisterType<ZK::Game::DefaultZipHelper>("ZK.Game.DefaultZipHelper").Implements<Utility::Zip::IZipHelper>();
        RegisterType<ZK::Game::DefaultJsonHelper>("ZK.Game.DefaultJsonHelper").Implements<Utility::Json::IJsonHelper>();
        RegisterType<ZK::Game::DefaultVersionHelper>("ZK.Game.DefaultVersionHelper")
            .Implements<Version::IVersionHelper>();

        // Runs inside the once-block, after the base classes and interfaces above are in place.
        RegisterFrameworkServiceTypes();
    });
}

}  // namespace ZK::FW
