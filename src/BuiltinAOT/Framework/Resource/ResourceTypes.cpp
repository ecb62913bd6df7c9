/*
 * Fills the engine's type registry with the names, bases and interfaces of the resource and scene
 * classes. It all happens in one pass behind a once flag, with the framework and utility types
 * entered ahead of the classes here.
 */
#include "BuiltinAOT/Framework/Resource/ResourceTypes.h"

#include <mutex>

#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Resource/BuildinFileManifest.h"
#include "BuiltinAOT/Framework/Resource/EditorModeResourceMgr.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "BuiltinAOT/Framework/Resource/ResourceMgrSelector.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneFailureEventArgs.h"
#include "BuiltinAOT/Framework/Scene/LoadSceneSuccessEventArgs.h"
#include "BuiltinAOT/Framework/Scene/SceneMgr.h"
#include "BuiltinAOT/Framework/Scene/UnloadSceneFailureEventArgs.h"
#include "BuiltinAOT/Framework/Scene/UnloadSceneSuccessEventArgs.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"
#include "Engine/Type.h"
#include "FrameworkAOT/UtilityTypes.h"

namespace ZK::Game {

void RegisterResourceTypes() {
    static std::once_flag once;
    // Callers that arrive during the first pass wait for its end. If the pass throws, the flag
    // stays unset and the next call starts again from the top.
    std::call_once(once, [] {
        using Engine::RegisterType;
        using namespace ZK::FW;
        // Goes first because the entries below name FrameworkManagerBase and GameEventArgs as
        // their bases.
        RegisterFrameworkTypes();
        Norvane::RegisterUtilityTypes();

        // The interface is entered before the two managers that list it under Implements.
        RegisterType<IResourceMgr>("ZK.FW.IResourceMgr").Interface();
        RegisterType<EditorModeResourceMgr>("ZK.FW.EditorModeResourceMgr")
            .Base<FrameworkManagerBase>()
            .Implements<IResourceMgr>();
        RegisterType<BundleResourceMgr>("ZK.Game.BundleResourceMgr")
            .Base<FrameworkManagerBase>()
            .Implements<IResourceMgr>();
        // The names are plain strings, so renaming a C++ class leaves its registered name as it
        // was.
        RegisterType<ResourceMgrSelector>("ZK.FW.ResourceMgrSelector").Base<Engine::ScriptComponent>();
        RegisterType<SceneMgr>("ZK.FW.SceneMgr").Base<FrameworkManagerBase>();
        RegisterType<LoadSceneSuccessEventArgs>("ZK.FW.LoadSceneSuccessEventArgs").Base<GameEventArgs>();
        RegisterType<LoadSceneFailureEventArgs>("ZK.FW.LoadSceneFailureEventArgs").Base<GameEventArgs>();
        RegisterType<UnloadSceneSuccessEventArgs>("ZK.FW.UnloadSceneSuccessEventArgs").Base<GameEventArgs>();
        RegisterType<UnloadSceneFailureEventArgs>("ZK.FW.UnloadSceneFailureEventArgs").Base<GameEventArgs>();
        RegisterType<BuildinFileManifest>("ZK.FW.BuildinFileManifest").Base<Engine::Object>();
    });
}

}  // namespace ZK::Game
