#pragma once
// The game-wide root object: a scene component on one scene object that lives as long as the app. When it is
// created it becomes Instance, writes the environment report in debug builds, keeps its scene object across
// scene changes and takes the engine's late-bound sprite-atlas requests (leaving them unanswered).
#include <string>

#include "Engine/Component.h"
#include "Engine/SpriteAtlasManager.h"

namespace Norvane {

class TivGame : public Engine::ScriptComponent {
public:
    // The most recently created instance (nullptr before one, and once it is destroyed).
    static TivGame* Instance();

    void Awake() override;
    void AddComponents();
    // Leaves the request unanswered: `action` is never called.
    static void OnAtlasRequested(const std::string& atlasName, Engine::SpriteAtlasManager::AtlasCallback action);

    // In a debug build, eleven Info lines through the utility logger (platform, paths with their write probes,
    // versions, device); nothing in a release build.
    static void PrintInfos();
    // Creates and deletes a file with a fresh random name in the folder; false on any failure (never throws).
    static bool HasWriteAccessToFolder(const std::string& folderPath);

private:
    static inline Engine::Ref<TivGame> s_Instance;
};

}  // namespace Norvane
