// The registry of shared GPU-skinning resources.
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMonoManager.h"

#include <algorithm>

#include "Engine/Log.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningUtil.h"

// Finds or builds the resources object for an animation guid and attaches a player to it. The
// first registration supplies the animation, mesh and texture; later ones with the same guid reuse
// them and add themselves to the player list. Unregister undoes this, and the last player out
// destroys the shared object.
void GPUSkinningPlayerMonoManager::Register(GPUSkinningAnimation* anim, Engine::Mesh* mesh,
                                            Engine::Material* originalMtrl, Engine::Material* originalShadowMtrl,
                                            const std::vector<uint8_t>* textureRawData, GPUSkinningPlayerMono* player,
                                            GPUSkinningPlayerResources*& resources) {
    resources = nullptr;
    if (!camera) camera = Engine::Camera::Main();
    if (!anim || !mesh || !originalMtrl || !textureRawData) return;
    if (std::optional<std::string> fault = GPUSkinningUtil::CheckAnimation(*anim)) {
        Engine::Debug::LogError("GPUSkinning: " + *fault);
        return;
    }
    for (auto& item : items)
        if (item->anim && item->anim->guid == anim->guid) {
            resources = item.get();
            break;
        }
    // A new entry starts empty; the steps below fill just what is still unset, so they serve new
    // and found entries alike.
    if (!resources) {
        items.push_back(std::make_unique<GPUSkinningPlayerResources>());
        resources = items.back().get();
    }
    if (!resources->anim) {
        resources->anim = anim;
        GPUSkinningPlayerResources::ExpandSmallMatrices(*anim);
    }
    if (!resources->mesh) resources->mesh = mesh;
    // Called on each registration, because a later player may bring the shadow material that the
    // first one lacked.
    resources->InitMaterial(originalMtrl, originalShadowMtrl, Engine::HideFlags::None);
    if (!resources->texture) resources->texture = GPUSkinningUtil::CreateTexture2D(textureRawData, anim);
    // A player registered twice keeps its single entry. It joins the list before its bounds are
    // added, since the sphere count is taken from the list's size.
    if (std::find(resources->players.begin(), resources->players.end(), player) == resources->players.end()) {
        resources->players.push_back(player);
        resources->AddCullingBounds(camera.Get());
    }
}

void GPUSkinningPlayerMonoManager::Unregister(GPUSkinningPlayerMono* player) {
    for (size_t i = 0; i < items.size(); ++i) {
        auto& players = items[i]->players;
        auto it = std::find(players.begin(), players.end(), player);
        if (it == players.end()) continue;
        // Taken before the erase, which invalidates the iterator; the same index names the
        // player's culling sphere.
        int index = static_cast<int>(it - players.begin());
        players.erase(it);
        items[i]->RemoveCullingBounds(index);
        if (players.empty()) {
            items[i]->Destroy();
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // A player is in one entry at most after this search, and items may just have shrunk, so
        // the loop must not go on.
        return;
    }
}

void GPUSkinningPlayerMonoManager::SetCamera(Engine::Camera* cam) {
    // Kept for later registrations as well as passed to the existing entries.
    camera = cam;
    for (auto& item : items) item->SetCamera(cam);
}
