#pragma once
#include <memory>

#include "Engine/Bundles/HandleBase.h"
#include "Engine/Scene.h"

namespace Engine::Bundles {

class UnloadSceneOperation;

// The handle of a scene load. Valid while its scene is loaded; the scene's bundles are let go when the scene
// unloads (through UnloadAsync or any other way, a single-mode load of another scene included).
class SceneHandle : public HandleBase {
public:
    explicit SceneHandle(PackageAssetInfo info) : HandleBase(std::move(info)) {}

    const char* TypeName() const override { return "SceneHandle"; }
    // The loaded scene; an invalid scene while loading, after a failure and once unloaded.
    Engine::Scene SceneObject() const;
    // Unloads the scene; the operation fails when the scene is not loaded or cannot be unloaded (the last
    // loaded scene).
    std::shared_ptr<UnloadSceneOperation> UnloadAsync();
};

}  // namespace Engine::Bundles
