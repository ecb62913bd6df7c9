// The framework library's registration of its classes created or checked by name: managers, interfaces,
// events, states and procedures, the default helpers, the framework services' managers and the typed
// variables. Idempotent; any thread.
#include "BuiltinAOT/Framework/FrameworkTypes.h"

#include <mutex>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/Base/ILogHelper.h"
#include "BuiltinAOT/Framework/Base/Variable/VarAssembly.h"
#include "BuiltinAOT/Framework/Base/Variable/VarBoolean.h"
#include "BuiltinAOT/Framework/Base/Variable/VarByte.h"
#include "BuiltinAOT/Framework/Base/Variable/VarByteArray.h"
#include "BuiltinAOT/Framework/Base/Variable/VarChar.h"
#include "BuiltinAOT/Framework/Base/Variable/VarCharArray.h"
#include "BuiltinAOT/Framework/Base/Variable/VarColor.h"
#include "BuiltinAOT/Framework/Base/Variable/VarColor32.h"
#include "BuiltinAOT/Framework/Base/Variable/VarDateTime.h"
#include "BuiltinAOT/Framework/Base/Variable/VarDecimal.h"
#include "BuiltinAOT/Framework/Base/Variable/VarDouble.h"
#include "BuiltinAOT/Framework/Base/Variable/VarEngineObject.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt16.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt32.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt64.h"
#include "BuiltinAOT/Framework/Base/Variable/VarMaterial.h"
#include "BuiltinAOT/Framework/Base/Variable/VarObject.h"
#include "BuiltinAOT/Framework/Base/Variable/VarQuaternion.h"
#include "BuiltinAOT/Framework/Base/Variable/VarRect.h"
#include "BuiltinAOT/Framework/Base/Variable/VarSByte.h"
#include "BuiltinAOT/Framework/Base/Variable/VarSceneObject.h"
#include "BuiltinAOT/Framework/Base/Variable/VarSingle.h"
#include "BuiltinAOT/Framework/Base/Variable/VarString.h"
#include "BuiltinAOT/Framework/Base/Variable/VarTexture.h"
#include "BuiltinAOT/Framework/Base/Variable/VarTransform.h"
#include "BuiltinAOT/Framework/Base/Variable/VarUInt16.h"
#include "BuiltinAOT/Framework/Base/Variable/VarUInt32.h"
#include "BuiltinAOT/Framework/Base/Variable/VarUInt64.h"
#include "BuiltinAOT/Framework/Base/Variable/VarVector2.h"
#include "BuiltinAOT/Framework/Base/Variable/VarVector3.h"
#include "BuiltinAOT/Framework/Base/Variable/VarVector4.h"
#include "BuiltinAOT/Framework/Base/Version.h"
#include "BuiltinAOT/Framework/DataNode/DataNodeManager.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Framework/Event/IEventManager.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/Fsm/IFsm.h"
#include "BuiltinAOT/Framework/ObjectPool/ObjectPoolMgr.h"
#include "BuiltinAOT/Framework/OldFramework/WebRequest/WebRequestMgr.h"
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
#include "Engine/Material.h"
#include "Engine/Texture.h"

namespace ZK::FW {

// Entries run from general to specific: engine types, interfaces, then the classes that name them
// as base or interface. A class added here belongs after the types it refers to.
void RegisterFrameworkTypes() {
    static std::once_flag once;
    // Concurrent callers block here until the first one has finished, so none returns while the
    // table is half filled. If the lambda throws, the flag stays unset, the exception reaches that
    // caller, and the next call starts again from the engine types.
    std::call_once(once, [] {
        using Engine::RegisterType;
        // Runs first because entries below name Engine::ScriptComponent and Engine::Object as
        // bases.
        Engine::RegisterEngineTypes();

        // Interfaces.
        RegisterType<IReference>("ZK.FW.IReference").Interface();
        RegisterType<ILogHelper>("ZK.FW.ILogHelper").Interface();
        // The C++ scopes Utility::Zip, Utility::Json and Version become dotted parts of the name,
        // in the same way as namespaces. Code that looks a nested type up by name must use this
        // spelling.
        RegisterType<Utility::Zip::IZipHelper>("ZK.FW.Utility.Zip.IZipHelper").Interface();
        RegisterType<Utility::Json::IJsonHelper>("ZK.FW.Utility.Json.IJsonHelper").Interface();
        RegisterType<Utility::Json::IJsonFields>("ZK.FW.Utility.Json.IJsonFields").Interface();
        RegisterType<Version::IVersionHelper>("ZK.FW.Version.IVersionHelper").Interface();
        RegisterType<IEventManager>("ZK.FW.IEventManager").Interface();
        RegisterType<IFsm>("ZK.FW.IFsm").Interface();
        // Besides being implemented by ProcedureManager, this interface is the type argument of
        // the procedure state class registered further down.
        RegisterType<IProcedureManager>("ZK.FW.IProcedureManager").Interface();

        // Managers and components.
        RegisterType<FrameworkManagerBase>("ZK.FW.FrameworkManagerBase").Base<Engine::ScriptComponent>().Abstract();
        // Base names the class parent and Implements the interface, mirroring the two C++ bases of
        // EventManager. Both links are stated by hand, so a change to the class's inheritance has
        // to be repeated here.
        RegisterType<EventManager>("ZK.FW.EventManager").Base<FrameworkManagerBase>().Implements<IEventManager>();
        RegisterType<FsmManager>("ZK.FW.FsmManager").Base<FrameworkManagerBase>();
        RegisterType<ProcedureManager>("ZK.FW.ProcedureManager")
            .Base<FrameworkManagerBase>()
            .Implements<IProcedureManager>();
        // Hangs directly under ScriptComponent, unlike the managers above, so a check against
        // FrameworkManagerBase does not match it.
        RegisterType<ReferencePoolComponent>("ZK.FW.ReferencePoolComponent").Base<Engine::ScriptComponent>();

        // Events, states and procedures.
        RegisterType<BaseEventArgs>("ZK.FW.BaseEventArgs").Implements<IReference>().Abstract();
        // Stays abstract because it overrides neither Id nor Clear. IReference is not repeated:
        // the chain runs GameEventArgs, BaseEventArgs, IReference.
        RegisterType<GameEventArgs>("ZK.FW.GameEventArgs").Base<BaseEventArgs>().Abstract();
        // A template has no single type to register, so this entry covers just the instantiation
        // for IProcedureManager, with the argument's full name written inside the angle brackets.
        // A state class for another owner type needs its own entry.
        RegisterType<FsmState<IProcedureManager>>("ZK.FW.FsmState<ZK.FW.IProcedureManager>").Abstract();
        // Procedures are states of the machine owned by IProcedureManager, which is why the base
        // is the instantiation registered just above. Concrete procedures are not listed here.
        RegisterType<ProcedureBase>("ZK.FW.ProcedureBase").Base<FsmState<IProcedureManager>>().Abstract();

        // Default helpers, created from the type names held by the settings manager.
        RegisterType<ZK::Game::DefaultLogHelper>("ZK.Game.DefaultLogHelper").Implements<ILogHelper>();
        // The string is what a setting has to contain, for example "ZK.Game.DefaultZipHelper",
        // with dots in place of the C++ "::". Renaming the C++ class leaves the string as it is;
        // changing the string breaks settings that hold the old one. The helpers are not marked
        // abstract, since they are meant to be created.
        RegisterType<ZK::Game::DefaultZipHelper>("ZK.Game.DefaultZipHelper").Implements<Utility::Zip::IZipHelper>();
        RegisterType<ZK::Game::DefaultJsonHelper>("ZK.Game.DefaultJsonHelper").Implements<Utility::Json::IJsonHelper>();
        RegisterType<ZK::Game::DefaultVersionHelper>("ZK.Game.DefaultVersionHelper")
            .Implements<Version::IVersionHelper>();


        // Engine assets that variables refer to.
        RegisterType<Engine::Material>("Engine.Material").Base<Engine::Object>().Assembly("Engine");
        // The two asset entries are the only ones here that set an assembly explicitly, placing
        // them under "Engine" although this library registers them.
        RegisterType<Engine::Texture>("Engine.Texture").Base<Engine::Object>().Assembly("Engine");

        // Managers.
        RegisterType<IDataNodeManager>("ZK.FW.IDataNodeManager").Interface();
        RegisterType<BaseMgr>("ZK.FW.BaseMgr").Base<FrameworkManagerBase>();
        // Listed with its interface so that it can be matched as an IDataNodeManager as well as by
        // its own class. The managers around it in this group are registered with a class parent
        // alone.
        RegisterType<DataNodeManager>("ZK.FW.DataNodeManager")
            .Base<FrameworkManagerBase>()
            .Implements<IDataNodeManager>();
        RegisterType<ObjectPoolMgr>("ZK.FW.ObjectPoolMgr").Base<FrameworkManagerBase>();
        RegisterType<WebRequestMgr>("ZK.FW.WebRequestMgr").Base<FrameworkManagerBase>();

        // Typed variables.
        RegisterType<Variable>("ZK.FW.Variable").Implements<IReference>().Abstract();
        // From here on each concrete variable names Variable as its direct base and gets
        // IReference through it. A new variable class needs a line of its own, as nothing here
        // discovers subclasses.
        RegisterType<VarBoolean>("ZK.FW.VarBoolean").Base<Variable>();
        RegisterType<VarByte>("ZK.FW.VarByte").Base<Variable>();
        RegisterType<VarSByte>("ZK.FW.VarSByte").Base<Variable>();
        RegisterType<VarChar>("ZK.FW.VarChar").Base<Variable>();
        RegisterType<VarInt16>("ZK.FW.VarInt16").Base<Variable>();
        RegisterType<VarUInt16>("ZK.FW.VarUInt16").Base<Variable>();
        RegisterType<VarInt32>("ZK.FW.VarInt32").Base<Variable>();
        RegisterType<VarUInt32>("ZK.FW.VarUInt32").Base<Variable>();
        RegisterType<VarInt64>("ZK.FW.VarInt64").Base<Variable>();
        RegisterType<VarUInt64>("ZK.FW.VarUInt64").Base<Variable>();
        // Names follow the class, not the C++ value type: the floating-point variables are
        // "VarSingle" and "VarDouble", so a lookup for "VarFloat" finds nothing registered here.
        RegisterType<VarSingle>("ZK.FW.VarSingle").Base<Variable>();
        RegisterType<VarDouble>("ZK.FW.VarDouble").Base<Variable>();
        RegisterType<VarDecimal>("ZK.FW.VarDecimal").Base<Variable>();
        RegisterType<VarDateTime>("ZK.FW.VarDateTime").Base<Variable>();
        RegisterType<VarString>("ZK.FW.VarString").Base<Variable>();
        RegisterType<VarByteArray>("ZK.FW.VarByteArray").Base<Variable>();
        RegisterType<VarCharArray>("ZK.FW.VarCharArray").Base<Variable>();
        RegisterType<VarColor>("ZK.FW.VarColor").Base<Variable>();
        RegisterType<VarColor32>("ZK.FW.VarColor32").Base<Variable>();
        RegisterType<VarVector2>("ZK.FW.VarVector2").Base<Variable>();
        RegisterType<VarVector3>("ZK.FW.VarVector3").Base<Variable>();
        RegisterType<VarVector4>("ZK.FW.VarVector4").Base<Variable>();
        RegisterType<VarQuaternion>("ZK.FW.VarQuaternion").Base<Variable>();
        RegisterType<VarRect>("ZK.FW.VarRect").Base<Variable>();
        // The object variables are siblings, not a hierarchy. Engine.Texture has Engine.Object as
        // its base, yet VarTexture is registered under Variable and not under VarEngineObject, so
        // a registered-type check for VarEngineObject does not accept a VarTexture.
        RegisterType<VarEngineObject>("ZK.FW.VarEngineObject").Base<Variable>();
        RegisterType<VarSceneObject>("ZK.FW.VarSceneObject").Base<Variable>();
        RegisterType<VarTransform>("ZK.FW.VarTransform").Base<Variable>();
        RegisterType<VarMaterial>("ZK.FW.VarMaterial").Base<Variable>();
        RegisterType<VarTexture>("ZK.FW.VarTexture").Base<Variable>();
        RegisterType<VarAssembly>("ZK.FW.VarAssembly").Base<Variable>();
        // Also a direct child of Variable, not a common base of the variables above, despite its
        // general name.
        RegisterType<VarObject>("ZK.FW.VarObject").Base<Variable>();
    });
}

}  // namespace ZK::FW
