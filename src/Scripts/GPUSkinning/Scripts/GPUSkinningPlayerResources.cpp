// Shared GPU-skinning resources.
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerResources.h"

#include <algorithm>

#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"

// Holds what the players of one animation share: the material variants, the matrix texture, and a
// culling group that reports visibility and distance. Update refreshes the shared state, at most
// once a frame however many players call it, while UpdatePlayingData writes one player's frame and
// fade values into its own property block, so that players can share a material. Culling events
// come back by sphere index, which is also the index into players, so the two lists must keep the
// same order.
const char* const GPUSkinningPlayerResources::keywords[6] = {
    "ROOTON_BLENDOFF",  "ROOTON_BLENDON_CROSSFADEROOTON",  "ROOTON_BLENDON_CROSSFADEROOTOFF",
    "ROOTOFF_BLENDOFF", "ROOTOFF_BLENDON_CROSSFADEROOTON", "ROOTOFF_BLENDON_CROSSFADEROOTOFF",
};

namespace {
int Id(const char* name) { return Engine::MaterialPropertyBlock::PropertyToID(name); }
}  // namespace

// This and the five lookups below resolve the property name on the first call and keep the id in a
// function static, so later calls skip the name lookup.
int GPUSkinningPlayerResources::shaderPropID_GPUSkinning_TextureMatrix() {
    static const int id = Id("_GPUSkinning_TextureMatrix");
    return id;
}
int GPUSkinningPlayerResources::shaderPropID_GPUSkinning_TextureSize_NumPixelsPerFrame() {
    static const int id = Id("_GPUSkinning_TextureSize_NumPixelsPerFrame");
    return id;
}
int GPUSkinningPlayerResources::shaderPorpID_GPUSkinning_FrameIndex_PixelSegmentation() {
    static const int id = Id("_GPUSkinning_FrameIndex_PixelSegmentation");
    return id;
}
int GPUSkinningPlayerResources::shaderPropID_GPUSkinning_RootMotion() {
    static const int id = Id("_GPUSkinning_RootMotion");
    return id;
}
int GPUSkinningPlayerResources::shaderPropID_GPUSkinning_FrameIndex_PixelSegmentation_Blend_CrossFade() {
    static const int id = Id("_GPUSkinning_FrameIndex_PixelSegmentation_Blend_CrossFade");
    return id;
}
int GPUSkinningPlayerResources::shaderPropID_GPUSkinning_RootMotion_CrossFade() {
    static const int id = Id("_GPUSkinning_RootMotion_CrossFade");
    return id;
}

GPUSkinningPlayerResources::GPUSkinningPlayerResources() = default;

GPUSkinningPlayerResources::~GPUSkinningPlayerResources() { DestroyCullingGroup(); }

void GPUSkinningPlayerResources::InitMaterial(Engine::Material* originalMaterial, Engine::Material* shadowMaterial,
                                              Engine::HideFlags hideFlags) {
    // Makes one copy of the source per state, leaving the source untouched. Copy i gets keyword i,
    // and GetMaterial uses the state as the index, so the keyword table must keep the order of
    // MaterialState.
    auto build = [&](Engine::Material& source, const std::string& suffix, std::vector<GPUSkinningMaterial>& out) {
        out.resize(static_cast<size_t>(MaterialState::Count));
        for (int i = 0; i < static_cast<int>(MaterialState::Count); ++i) {
            auto copy = Engine::Material::Copy(source);
            copy->SetName(std::string(keywords[i]) + suffix);
            copy->SetHideFlags(hideFlags);
            copy->SetEnableInstancing(true);
            EnableKeywords(i, *copy);
            out[static_cast<size_t>(i)].material = std::move(copy);
        }
    };
    // Each list is built once; a repeated call with other materials changes nothing. A missing
    // shadow material leaves that list empty, and GetShadowMaterial then returns null.
    if (mtrls.empty() && originalMaterial) build(*originalMaterial, "", mtrls);
    if (shadowMtrls.empty() && shadowMaterial) build(*shadowMaterial, "_Shadow", shadowMtrls);
}

void GPUSkinningPlayerResources::EnableKeywords(int ki, Engine::Material& mtrl) {
    // The other variants are switched off explicitly, because a copy could start with a keyword
    // that was on in its source.
    for (int i = 0; i < static_cast<int>(MaterialState::Count); ++i) {
        if (i == ki)
            mtrl.EnableKeyword(keywords[i]);
        else
            mtrl.DisableKeyword(keywords[i]);
    }
}

GPUSkinningMaterial* GPUSkinningPlayerResources::GetMaterial(MaterialState state) {
    size_t i = static_cast<size_t>(state);
    return i < mtrls.size() ? &mtrls[i] : nullptr;
}

GPUSkinningMaterial* GPUSkinningPlayerResources::GetShadowMaterial(MaterialState state) {
    size_t i = static_cast<size_t>(state);
    return i < shadowMtrls.size() ? &shadowMtrls[i] : nullptr;
}

void GPUSkinningPlayerResources::Update(float deltaTime, GPUSkinningMaterial* mtrl, GPUSkinningMaterial* currShadowMtrl,
                                        bool enableShadow) {
    // Without this gate Time would advance once per player: ten players at 0.02 s would add 0.2 s
    // in one frame. The first caller's step is the one that counts.
    if (executeOncePerFrame.CanBeExecute()) {
        executeOncePerFrame.MarkAsExecuted();
        Time += deltaTime;
        UpdateCullingBounds();
    }
    if (!anim) return;
    // The third value is the pixels one frame takes in the texture, three per bone: 20 bones give
    // 60.
    Engine::Vector4 size{static_cast<float>(anim->textureWidth), static_cast<float>(anim->textureHeight),
                         static_cast<float>(anim->bones.size() * 3), 0};
    auto apply = [&](GPUSkinningMaterial& m) {
        m.executeOncePerFrame.MarkAsExecuted();
        m.material->Properties().SetTexture(shaderPropID_GPUSkinning_TextureMatrix(), texture.get());
        m.material->Properties().SetVector(shaderPropID_GPUSkinning_TextureSize_NumPixelsPerFrame(), size);
    };
    // Each variant has its own gate, so a second state used in the same frame still gets its
    // texture and size.
    if (mtrl && mtrl->executeOncePerFrame.CanBeExecute()) {
        apply(*mtrl);
        if (currShadowMtrl && enableShadow) apply(*currShadowMtrl);
    }
}

void GPUSkinningPlayerResources::UpdatePlayingData(Engine::MaterialPropertyBlock& mpb, GPUSkinningClip* playingClip,
                                                   int frameIndex, GPUSkinningFrame& frame, bool rootMotionEnabled,
                                                   GPUSkinningClip* lastPlayedClip, int frameIndex_crossFade,
                                                   float crossFadeTime, float crossFadeProgress) {
    // The caller must pass a clip, and anim must be set whenever root motion or a fade needs the
    // root bone index.
    mpb.SetVector(shaderPorpID_GPUSkinning_FrameIndex_PixelSegmentation(),
                  {static_cast<float>(frameIndex), static_cast<float>(playingClip->pixelSegmentation), 0, 0});
    if (rootMotionEnabled) mpb.SetMatrix(shaderPropID_GPUSkinning_RootMotion(), frame.RootMotionInv(anim->rootBoneIndex));
    if (IsCrossFadeBlending(lastPlayedClip, crossFadeTime, crossFadeProgress)) {
        // The faded clip's root matrix is sent if that clip uses root motion and the index is
        // inside its frames; an index of -1 sends none.
        if (lastPlayedClip->rootMotionEnabled && frameIndex_crossFade >= 0 &&
            static_cast<size_t>(frameIndex_crossFade) < lastPlayedClip->frames.size())
            mpb.SetMatrix(shaderPropID_GPUSkinning_RootMotion_CrossFade(),
                          lastPlayedClip->frames[static_cast<size_t>(frameIndex_crossFade)].RootMotionInv(
                              anim->rootBoneIndex));
        mpb.SetVector(shaderPropID_GPUSkinning_FrameIndex_PixelSegmentation_Blend_CrossFade(),
                      {static_cast<float>(frameIndex_crossFade), static_cast<float>(lastPlayedClip->pixelSegmentation),
                       CrossFadeBlendFactor(crossFadeProgress, crossFadeTime), 0});
    }
}

bool GPUSkinningPlayerResources::IsCrossFadeBlending(const GPUSkinningClip* lastPlayedClip, float crossFadeTime,
                                                     float crossFadeProgress) const {
    // A fade time of 0 or less means no fade, which also keeps the division in
    // CrossFadeBlendFactor away from zero. The end is included: with a fade of 0.5, progress 0.5
    // still blends, at factor 1, and 0.6 does not.
    return lastPlayedClip && crossFadeTime > 0 && crossFadeProgress <= crossFadeTime;
}

float GPUSkinningPlayerResources::CrossFadeBlendFactor(float crossFadeProgress, float crossFadeTime) const {
    // The weight rises from 0 to 1 over the fade: progress 0.1 of a fade of 0.4 gives 0.25.
    return std::clamp(crossFadeProgress / crossFadeTime, 0.0f, 1.0f);
}

// ---- culling and level of detail ----------------------------------------------------------------------------

void GPUSkinningPlayerResources::CreateCullingGroup(Engine::Camera* cam) {
    // A destroyed camera is treated as none, so its transform is never asked for below.
    if (Engine::IsNull(cam)) cam = nullptr;
    cullingGroup = std::make_unique<Engine::CullingGroup>();
    cullingGroup->targetCamera = cam;
    if (anim) cullingGroup->SetBoundingDistances(anim->lodDistances);
    cullingGroup->SetDistanceReferencePoint(cam ? &cam->GetTransform() : nullptr);
    // The callback captures this, so the group must not outlive the object; the destructor
    // disposes of it.
    cullingGroup->onStateChanged = [this](const Engine::CullingGroupEvent& e) { OnLodCullingGroupOnStateChangedHandler(e); };
}

void GPUSkinningPlayerResources::AddCullingBounds(Engine::Camera* cam) {
    if (!cullingGroup) CreateCullingGroup(cam);
    // The sphere starts with default values; UpdateCullingBounds gives it the player's position
    // and radius on the next frame update.
    cullingBounds.Add(Engine::BoundingSphere{});
    cullingGroup->SetBoundingSpheres(cullingBounds.Buffer());
    // The count follows players, so the caller adds the player to that list first.
    cullingGroup->SetBoundingSphereCount(static_cast<int>(players.size()));
}

void GPUSkinningPlayerResources::RemoveCullingBounds(int index) {
    // The caller has already erased the player, so the count set below is the reduced one.
    cullingBounds.RemoveAt(index);
    if (!cullingGroup) return;
    cullingGroup->SetBoundingSpheres(cullingBounds.Buffer());
    cullingGroup->SetBoundingSphereCount(static_cast<int>(players.size()));
}

void GPUSkinningPlayerResources::SetCamera(Engine::Camera* cam) {
    m_Camera = cam;
    // AddCullingBounds creates a group only when there is none, so the old one has to go for the
    // new camera to take effect.
    DestroyCullingGroup();
    AddCullingBounds(cam);
}

void GPUSkinningPlayerResources::UpdateCullingBounds() {
    if (!anim) return;
    // Bounded by both lists, so neither is read past its end if their lengths differ.
    for (size_t i = 0; i < players.size() && static_cast<int>(i) < cullingBounds.size; ++i) {
        Engine::BoundingSphere& s = cullingBounds[static_cast<int>(i)];
        s.position = players[i]->GetTransform().Position();
        s.radius = anim->sphereRadius;
    }
}

void GPUSkinningPlayerResources::OnLodCullingGroupOnStateChangedHandler(const Engine::CullingGroupEvent& evt) {
    if (evt.index < 0 || static_cast<size_t>(evt.index) >= players.size()) return;
    GPUSkinningPlayerMono* player = players[static_cast<size_t>(evt.index)];
    // A component joins players during registration, before its player object is created, so an
    // event can find none here.
    if (!player->Player()) return;
    if (evt.isVisible) {
        // The mesh is chosen before the player is made visible, so it does not appear with the
        // mesh of an earlier distance.
        SetLODMeshByDistanceIndex(cullingGroup->GetDistance(evt.index), player);
        player->Player()->SetVisible(true);
    } else {
        player->Player()->SetVisible(false);
    }
}

void GPUSkinningPlayerResources::SetLODMeshByDistanceIndex(int index, GPUSkinningPlayerMono* player) {
    // Band 0 uses the base mesh and band n uses entry n - 1, held at the last entry: with two LOD
    // meshes, band 1 gives entry 0, and bands 2 and 3 both give entry 1. If the chosen mesh is
    // gone, the base mesh stays.
    Engine::Mesh* lod = mesh;
    if (index > 0 && anim && !anim->lodMeshes.empty()) {
        size_t entry = std::min(static_cast<size_t>(index - 1), anim->lodMeshes.size() - 1);
        if (Engine::Mesh* m = anim->lodMeshes[entry].Get()) lod = m;
    }
    if (player->Player()) player->Player()->SetLODMesh(lod);
}

void GPUSkinningPlayerResources::LODSettingChanged(GPUSkinningPlayerMono* player) {
    if (!player->Player()) return;
    // Switching on picks the mesh from the current distance at once, without waiting for a culling
    // event; switching off goes back to the base mesh.
    if (player->Player()->LODEnabled()) {
        auto it = std::find(players.begin(), players.end(), player);
        if (it != players.end() && cullingGroup)
            SetLODMeshByDistanceIndex(cullingGroup->GetDistance(static_cast<int>(it - players.begin())), player);
    } else {
        player->Player()->SetLODMesh(mesh);
    }
}

void GPUSkinningPlayerResources::DestroyCullingGroup() {
    if (cullingGroup) {
        cullingGroup->Dispose();
        cullingGroup.reset();
    }
}

void GPUSkinningPlayerResources::Destroy() {
    anim = nullptr;
    mesh = nullptr;
    cullingBounds.Release();
    DestroyCullingGroup();
    // The material copies and the texture belong to this object, so they are destroyed through the
    // engine before their owners let go. The animation and base mesh are only forgotten.
    for (auto* list : {&mtrls, &shadowMtrls}) {
        for (auto& m : *list)
            if (m.material) Engine::Object::DestroyImmediate(m.material.get());
        list->clear();
    }
    if (texture) {
        Engine::Object::DestroyImmediate(texture.get());
        texture.reset();
    }
    players.clear();
}

// Rebuilds full per-frame bone matrices from the sparse form, changing the animation in place.
void GPUSkinningPlayerResources::ExpandSmallMatrices(GPUSkinningAnimation& anim) {
    size_t boneCount = anim.bones.size();
    for (auto& clip : anim.clips)
        for (auto& frame : clip.frames) {
            // Frames that already have matrices are skipped, so a second call does no further
            // work.
            if (!frame.matrices.empty() || frame.smallMatricesIndex.empty()) continue;
            // Bones without a sparse entry keep a zero matrix. With four bones and the index list
            // {2}, only matrices[2] is filled.
            frame.matrices.assign(boneCount, Engine::Matrix4x4::Zero());
            // Stops at the shorter of the two lists; bone numbers outside the skeleton are passed
            // over.
            for (size_t j = 0; j < frame.smallMatricesIndex.size() && j < frame.smallMatrices.size(); ++j) {
                int32_t bone = frame.smallMatricesIndex[j];
                if (bone >= 0 && static_cast<size_t>(bone) < boneCount)
                    frame.matrices[static_cast<size_t>(bone)] = frame.smallMatrices[j];
            }
        }
}
