#pragma once
// The process-wide registry of GPU-skinning resources: one resources object per animation guid, shared by its
// players and destroyed when the last one unregisters. An animation with a clip that cannot be played is refused
// (an error line; no resources). Main thread only; owns the resources objects and holds the camera weakly (a
// destroyed camera is none: the next registration takes the main camera).
#include <cstdint>
#include <memory>
#include <vector>

#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerResources.h"

class GPUSkinningPlayerMonoManager {
public:
    std::vector<std::unique_ptr<GPUSkinningPlayerResources>> items;
    Engine::Ref<Engine::Camera> camera;

    void Register(GPUSkinningAnimation* anim, Engine::Mesh* mesh, Engine::Material* originalMtrl,
                  Engine::Material* originalShadowMtrl, const std::vector<uint8_t>* textureRawData,
                  GPUSkinningPlayerMono* player, GPUSkinningPlayerResources*& resources);
    void Unregister(GPUSkinningPlayerMono* player);
    void SetCamera(Engine::Camera* cam);
};
