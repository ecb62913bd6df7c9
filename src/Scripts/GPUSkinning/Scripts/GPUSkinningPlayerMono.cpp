// The GPU-skinning scene component.
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"

#include <algorithm>

#include "Engine/Application.h"
#include "Engine/Log.h"
#include "Engine/SceneObject.h"
#include "Engine/Time.h"
#include "Scripts/GPUSkinning/Scripts/FakeAniStateMachineData.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningUtil.h"

// Turns the assets set on a scene component into a running player and drives it once a frame until
// the component is destroyed. In play mode the resources come from the static manager shared by
// all these components; outside it each component builds a private set. The player stays null
// until Init has everything it needs, so Update does nothing before then.
GPUSkinningPlayerMonoManager GPUSkinningPlayerMono::playerManager;

void GPUSkinningPlayerMono::Init(GPUSkinningAnimation* anim_, Engine::Mesh* mesh_, Engine::Material* mtrl_,
                                 const std::vector<uint8_t>& textureRawData_) {
    // Once a player exists the new assets are ignored; the component keeps the ones it started
    // with.
    if (player) return;
    anim = anim_;
    mesh = mesh_;
    mtrl = mtrl_;
    textureRawData = textureRawData_;
    Init();
}

void GPUSkinningPlayerMono::Init() {
    if (player) return;
    GPUSkinningAnimation* a = anim.Get();
    if (!a || !mesh.Get() || !mtrl.Get() || textureRawData.empty()) return;
    bool playing = Engine::Application::IsPlaying();
    GPUSkinningPlayerResources* res = nullptr;
    // Register checks the animation itself and leaves res null when it refuses, which the test
    // after this block catches.
    if (playing) {
        playerManager.Register(a, mesh.Get(), mtrl.Get(), shadowMtrl.Get(), &textureRawData, this, res);
    } else {
        if (std::optional<std::string> fault = GPUSkinningUtil::CheckAnimation(*a)) {
            Engine::Debug::LogError("GPUSkinning: " + *fault);
            return;
        }
        m_PrivateResources = std::make_unique<GPUSkinningPlayerResources>();
        res = m_PrivateResources.get();
        res->anim = a;
        GPUSkinningPlayerResources::ExpandSmallMatrices(*a);
        res->mesh = mesh.Get();
        res->InitMaterial(mtrl.Get(), shadowMtrl.Get(), Engine::HideFlags::HideAndDontSave);
        res->texture = GPUSkinningUtil::CreateTexture2D(&textureRawData, a);
    }
    if (!res) return;
    player = std::make_unique<GPUSkinningPlayer>(*GetSceneObject(), res);
    player->SetRootMotionEnabled(playing && rootMotionEnabled);
    player->SetLODEnabled(playing && lodEnabled);
    player->SetCullingMode(cullingMode);
    if (auto* fake = GetSceneObject()->GetComponent<FakeAniStateMachineData>()) {
        for (const AniTransition& t : fake->transitions) player->AddAniTransition(t.from, t.to);
        for (const std::string& name : fake->hasSpeedMultiplierAniList) player->SetAniHasSpeedMultiplier(name);
    }
    // The empty test must come first: clamp needs a high bound of at least 0. With three clips,
    // index 7 plays clip 2 and index -1 plays clip 0.
    if (!a->clips.empty())
        player->Play(std::clamp(defaultPlayingClipIndex, 0, static_cast<int32_t>(a->clips.size()) - 1));
}

void GPUSkinningPlayerMono::Update() {
    if (player) player->Update(Engine::Time::DeltaTime());
}

void GPUSkinningPlayerMono::OnDestroy() {
    // The player holds a plain pointer to the resources, so it goes before Unregister or Destroy
    // can free them.
    player.reset();
    anim = nullptr;
    mesh = nullptr;
    mtrl = nullptr;
    textureRawData.clear();
    if (Engine::Application::IsPlaying()) playerManager.Unregister(this);
    if (m_PrivateResources) {
        m_PrivateResources->Destroy();
        m_PrivateResources.reset();
    }
}
