/*
 * Enters C++ types in the engine's type registry under fixed string names, so that they can be
 * found by those names. The engine's own types go in first, then a chain of service interfaces,
 * then the concrete types with their engine bases.
 */
#include "FrameworkAOT/UtilityTypes.h"

#include "BuiltinAOT/Game/AOT_holder/AOT_holder.h"
#include "Engine/EngineTypes.h"
#include "Engine/Type.h"
#include "FrameworkAOT/Utility/ILogService.h"
#include "FrameworkAOT/Utility/IZKLogger.h"
#include "FrameworkAOT/Utility/TivGame.h"
#include "Scripts/GPUSkinning/Scripts/FakeAniStateMachineData.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"

namespace Norvane {

void RegisterUtilityTypes() {
    // The entries below use Engine::Object and Engine::ScriptComponent as bases, so the engine's
    // registration has to come before them.
    Engine::RegisterEngineTypes();
    using namespace ZKEngine::Runtime::Meta;
    Engine::RegisterType<IService>("ZKEngine.Runtime.Meta.IService").Interface();
    Engine::RegisterType<ILogService>("ZKEngine.Runtime.Meta.ILogService").Interface().Implements<IService>();
    // Names just its direct parent; IService is reached through the ILogService entry above.
    Engine::RegisterType<IZKLogger>("ZKEngine.Runtime.Meta.IZKLogger").Interface().Implements<ILogService>();
    Engine::RegisterType<TivGame>("Norvane.TivGame").Base<Engine::ScriptComponent>();
    // Based on Engine::Object, not on ScriptComponent like the entries below.
    Engine::RegisterType<GPUSkinningAnimation>("GPUSkinningAnimation").Base<Engine::Object>();
    Engine::RegisterType<GPUSkinningPlayerMono>("GPUSkinningPlayerMono").Base<Engine::ScriptComponent>();
    Engine::RegisterType<GPUSkinningPlayerJoint>("GPUSkinningPlayerJoint").Base<Engine::ScriptComponent>();
    Engine::RegisterType<FakeAniStateMachineData>("FakeAniStateMachineData").Base<Engine::ScriptComponent>();
    Engine::RegisterType<ZK::Game::AOT_holder>("ZK.Game.AOT_holder").Base<Engine::ScriptComponent>();
}

}  // namespace Norvane
