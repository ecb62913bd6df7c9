// Scene files: any text loaded as a scene file, then one frame run on what it built.
#include <nlohmann/json.hpp>

#include "Engine/Scene.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine::Player& player = ZKFuzz::FuzzPlayer();
    std::string text(ZKFuzz::Text(data, size));
    Engine::SceneManager::LoadSceneFromText("Fuzz", "fuzz.scene.json", text, Engine::LoadSceneMode::Single);
    player.RunFrame(0.016);
    return 0;
}
