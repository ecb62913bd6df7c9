#pragma once
// The scene component that owns a GPU-skinning player: its editor-set assets, registration with the process-wide
// manager (shared resources by animation guid), the once-a-frame update, and unregistration when destroyed.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Component.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayer.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMonoManager.h"

class GPUSkinningPlayerMono : public Engine::ScriptComponent {
public:
    static GPUSkinningPlayerMonoManager playerManager;

    Engine::Ref<GPUSkinningAnimation> anim;
    Engine::Ref<Engine::Mesh> mesh;
    Engine::Ref<Engine::Material> mtrl;
    Engine::Ref<Engine::Material> shadowMtrl;
    std::vector<uint8_t> textureRawData;
    int32_t defaultPlayingClipIndex = 0;
    bool rootMotionEnabled = false;
    bool lodEnabled = true;
    GPUSKinningCullingMode cullingMode = GPUSKinningCullingMode::AlwaysAnimate;
    std::string animPath, meshPath, mtrlPath;

    void Init(GPUSkinningAnimation* anim, Engine::Mesh* mesh, Engine::Material* mtrl,
              const std::vector<uint8_t>& textureRawData);
    void Init();
    GPUSkinningPlayer* Player() const { return player.get(); }
    void SetTimeDiff(float timeDiff) {
        if (player) player->SetTimeDiff(timeDiff);
    }
    static void SetCamera(Engine::Camera* cam) { playerManager.SetCamera(cam); }

    void Awake() override { Init(); }
    void Update() override;
    void OnDestroy() override;

private:
    std::unique_ptr<GPUSkinningPlayer> player;
    std::unique_ptr<GPUSkinningPlayerResources> m_PrivateResources;  // outside play mode
};
