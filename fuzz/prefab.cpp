// Prefabs: any text read as a prefab and, when it is one, instantiated twice (at the top and under the first
// object), then destroyed.
#include <stdexcept>

#include "Engine/Object.h"
#include "Engine/PrefabAsset.h"
#include "Engine/SceneObject.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine::Player& player = ZKFuzz::FuzzPlayer();
    std::shared_ptr<Engine::PrefabAsset> prefab;
    try {
        prefab = Engine::PrefabAsset::FromText("Fuzz", std::string(ZKFuzz::Text(data, size)));
    } catch (const std::invalid_argument&) {
        return 0;
    }
    std::vector<Engine::SceneObject*> roots = prefab->Instantiate();
    if (!roots.empty()) {
        std::vector<Engine::SceneObject*> inner = prefab->Instantiate(&roots.front()->GetTransform());
        (void)inner;
    }
    player.RunFrame(0.016);
    for (Engine::SceneObject* root : roots) Engine::Object::Destroy(root);
    player.RunFrame(0.016);
    return 0;
}
