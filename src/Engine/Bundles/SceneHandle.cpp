/*
 * Gives access to a loaded scene and starts its unloading, both through the provider, which the
 * handle does not keep alive.
 */
#include "Engine/Bundles/SceneHandle.h"

#include "Engine/Bundles/UnloadSceneOperation.h"
#include "Engine/Bundles/detail/AssetProvider.h"
#include "Engine/Bundles/detail/PackageCore.h"

namespace Engine::Bundles {

Engine::Scene SceneHandle::SceneObject() const {
    if (!IsValid()) return {};
    auto provider = Provider();
    return provider->Status() == EOperationStatus::Succeeded ? provider->LoadedScene() : Engine::Scene();
}

std::shared_ptr<UnloadSceneOperation> SceneHandle::UnloadAsync() {
    if (auto provider = Provider(); provider && provider->IsLive()) return provider->UnloadScene();
    // The failure is posted rather than set here, so a caller can still subscribe to the returned
    // operation before it completes.
    auto operation = std::make_shared<UnloadSceneOperation>();
    PackageCore::PostComplete(operation, false, "the scene " + m_Info.location + " is not loaded");
    return operation;
}

}  // namespace Engine::Bundles
