#pragma once
// What every player of one baked animation shares: the animation, the full mesh, the matrix texture, six
// material variants (and six shadow variants) by state, the culling group with one sphere per player, and the
// shared clock of looping clips. Created by the manager on the first registration of an animation and destroyed
// with its last player. Main thread only. The resources own the material copies and the texture; the animation
// and mesh are the caller's assets; the camera is held weakly (by the culling group too), and the player
// evaluates the culling group once a frame.
#include <array>
#include <memory>
#include <vector>

#include "Engine/Camera.h"
#include "Engine/CullingGroup.h"
#include "Engine/MaterialPropertyBlock.h"
#include "Engine/Texture2D.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningAnimation.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningBetterList.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningMaterial.h"

class GPUSkinningPlayerMono;

class GPUSkinningPlayerResources {
public:
    enum class MaterialState : int {
        RootOn_BlendOff = 0,
        RootOn_BlendOn_CrossFadeRootOn = 1,
        RootOn_BlendOn_CrossFadeRootOff = 2,
        RootOff_BlendOff = 3,
        RootOff_BlendOn_CrossFadeRootOn = 4,
        RootOff_BlendOn_CrossFadeRootOff = 5,
        Count = 6,
    };
    static const char* const keywords[6];

    // Property ids of the shader interface, looked up once.
    static int shaderPropID_GPUSkinning_TextureMatrix();
    static int shaderPropID_GPUSkinning_TextureSize_NumPixelsPerFrame();
    static int shaderPorpID_GPUSkinning_FrameIndex_PixelSegmentation();
    static int shaderPropID_GPUSkinning_RootMotion();
    static int shaderPropID_GPUSkinning_FrameIndex_PixelSegmentation_Blend_CrossFade();
    static int shaderPropID_GPUSkinning_RootMotion_CrossFade();

    GPUSkinningPlayerResources();
    ~GPUSkinningPlayerResources();
    GPUSkinningPlayerResources(const GPUSkinningPlayerResources&) = delete;
    GPUSkinningPlayerResources& operator=(const GPUSkinningPlayerResources&) = delete;

    GPUSkinningAnimation* anim = nullptr;
    Engine::Mesh* mesh = nullptr;
    std::shared_ptr<Engine::Texture2D> texture;
    std::vector<GPUSkinningPlayerMono*> players;
    std::unique_ptr<Engine::CullingGroup> cullingGroup;
    GPUSkinningBetterList<Engine::BoundingSphere> cullingBounds{100};
    std::vector<GPUSkinningMaterial> mtrls;        // empty until InitMaterial
    std::vector<GPUSkinningMaterial> shadowMtrls;  // empty without a shadow material
    GPUSkinningExecuteOncePerFrame executeOncePerFrame;
    float Time = 0;

    void InitMaterial(Engine::Material* originalMaterial, Engine::Material* shadowMaterial, Engine::HideFlags hideFlags);
    static void EnableKeywords(int ki, Engine::Material& mtrl);
    GPUSkinningMaterial* GetMaterial(MaterialState state);
    GPUSkinningMaterial* GetShadowMaterial(MaterialState state);

    // The shared per-frame step, from a player's draw step.
    void Update(float deltaTime, GPUSkinningMaterial* mtrl, GPUSkinningMaterial* currShadowMtrl, bool enableShadow);
    void UpdatePlayingData(Engine::MaterialPropertyBlock& mpb, GPUSkinningClip* playingClip, int frameIndex,
                           GPUSkinningFrame& frame, bool rootMotionEnabled, GPUSkinningClip* lastPlayedClip,
                           int frameIndex_crossFade, float crossFadeTime, float crossFadeProgress);
    bool IsCrossFadeBlending(const GPUSkinningClip* lastPlayedClip, float crossFadeTime, float crossFadeProgress) const;
    float CrossFadeBlendFactor(float crossFadeProgress, float crossFadeTime) const;

    void AddCullingBounds(Engine::Camera* cam);
    void RemoveCullingBounds(int index);
    void SetCamera(Engine::Camera* cam);
    void UpdateCullingBounds();
    void LODSettingChanged(GPUSkinningPlayerMono* player);
    void SetLODMeshByDistanceIndex(int index, GPUSkinningPlayerMono* player);
    void OnLodCullingGroupOnStateChangedHandler(const Engine::CullingGroupEvent& evt);
    void DestroyCullingGroup();
    void Destroy();

    // Fills `matrices` of frames stored only as small matrices (zero matrices for the bones not listed).
    static void ExpandSmallMatrices(GPUSkinningAnimation& anim);

private:
    void CreateCullingGroup(Engine::Camera* cam);
    Engine::Ref<Engine::Camera> m_Camera;
};
