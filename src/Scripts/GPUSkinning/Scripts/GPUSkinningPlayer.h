#pragma once
// Plays the baked clips of one animated scene object: own clock for clips that play once, the shared clock for
// looping clips, six material variants by root-motion and cross-fade state, the frame sent through a property
// block, cross-fades, root motion, joints for exposed bones, events, and automatic transitions with a speed
// multiplier per clip. Frame maths is in 32-bit float. A clip of one frame stays on frame 0 (normalized time 0).
// The frame sent is always inside the clip: a looping clip wraps (backwards too), one that plays once is held
// between its first and last frame, and a NaN time is frame 0. A time step that is not a finite number is
// ignored with a warning; one of more frames than float counts (2^24) moves by the clip's length at most. Every
// event whose frame was passed since the last update is raised, once and in the order passed (across a loop's
// end too); of two events on one frame only the first in the clip's list.
//
// Main thread only. The player does not own its scene object or resources; its renderer, mesh filter and
// joints are held weakly (a destroyed joint leaves the list, a destroyed renderer or filter draws nothing). A
// per-frame update allocates nothing once every property and event slot has been used once, cross-fades
// included.
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Engine/MeshFilter.h"
#include "Engine/MeshRenderer.h"
#include "Scripts/GPUSkinning/Scripts/GPUSKinningCullingMode.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningBetterList.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerJoint.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerResources.h"

class GPUSkinningPlayer {
public:
    using OnAnimEvent = std::function<void(GPUSkinningPlayer&, int)>;

    GPUSkinningPlayer(Engine::SceneObject& attachToThisGo, GPUSkinningPlayerResources* res);

    void Play(const std::string& clipName);
    void Play(int clipId);
    void CrossFade(const std::string& clipName, float fadeLength);
    void CrossFade(int clipId, float fadeLength);
    void Stop() { isPlaying = false; }
    void Resume() {
        if (!playingClip) return;
        isPlaying = true;
        m_PlayingEvents.clip = nullptr;  // frames passed while stopped raise nothing
    }
    void Update(float timeDelta);
    void ChangeSpeedMultiplier(float speedX) { mSpeedMultiplier = speedX; }
    bool AddAniTransition(const std::string& from, const std::string& to);
    std::optional<std::string> GetNextAni(const std::string& aniName) const;
    void SetAniHasSpeedMultiplier(const std::string& aniName);
    std::vector<std::string> GetAnimationNames() const;
    GPUSkinningClip* GetClip(const std::string& clipName) const;
    GPUSkinningClip* GetCurrentClip() const { return playingClip; }
    static void FillEvents(const GPUSkinningClip* clip, GPUSkinningBetterList<GPUSkinningAnimEvent>& events);

    bool IsPlaying() const { return isPlaying; }
    std::optional<std::string> PlayingClipName() const;
    GPUSkinningWrapMode WrapMode() const { return playingClip ? playingClip->wrapMode : GPUSkinningWrapMode::Once; }
    const std::vector<Engine::Ref<GPUSkinningPlayerJoint>>& Joints() const { return joints; }
    Engine::Vector3 Position() const { return transform ? transform->Position() : Engine::Vector3::Zero(); }
    Engine::Vector3 LocalPosition() const { return transform ? transform->LocalPosition() : Engine::Vector3::Zero(); }
    bool RootMotionEnabled() const { return rootMotionEnabled; }
    void SetRootMotionEnabled(bool value) {
        rootMotionFrameIndex = -1;
        rootMotionEnabled = value;
    }
    GPUSKinningCullingMode CullingMode() const;
    void SetCullingMode(GPUSKinningCullingMode mode) { cullingMode = mode; }
    bool Visible() const;
    void SetVisible(bool value) { visible = value; }
    bool LODEnabled() const { return lodEnabled; }
    void SetLODEnabled(bool value);
    bool IsTimeAtTheEndOfLoop() const;
    float NormalizedTime() const;
    void SetNormalizedTime(float v);
    void SetTimeDiff(bool random);
    void SetTimeDiff(float time) {
        timeDiff = time;
        m_PlayingEvents.clip = nullptr;
    }
    float GetTimeDiff() const { return timeDiff; }
    void SetNormalDiff(float time);
    void SetNormalTime(float normalTime);
    void SetLODMesh(Engine::Mesh* mesh);

    bool EnableShadow = true;
    OnAnimEvent onAnimEvent;

    // Frame maths, exposed for checks.
    static int GetTheLastFrameIndex_WrapMode_Once(const GPUSkinningClip& clip);
    static int GetFrameIndex_WrapMode_Loop(const GPUSkinningClip& clip, float time);
    int GetFrameIndex() const;
    int GetCrossFadeFrameIndex() const;
    float GetCurrentTime() const;
    GPUSkinningPlayerResources::MaterialState GetCurrentMaterialState() const;
    GPUSkinningMaterial* GetCurrentMaterial() const;
    GPUSkinningMaterial* GetCurrentShadowMaterial() const;
    const Engine::MaterialPropertyBlock& PropertyBlock() const { return mpb; }

private:
    // Where event raising stands in one clip: the frame position (not wrapped) at the last update.
    struct EventCursor {
        const GPUSkinningClip* clip = nullptr;  // none: the next update raises the frame it lands on
        double position = 0;
    };

    void SetNewPlayingClip(GPUSkinningClip* clip);
    void Update_Internal(float timeDelta);
    void UpdateMaterial(float deltaTime, GPUSkinningMaterial* currMtrl, GPUSkinningMaterial* currShadowMtrl);
    void DoRootMotion(GPUSkinningFrame* frame, float blend, bool doRotate);
    void UpdateEvents(GPUSkinningClip* playingClip, float playingTime, GPUSkinningClip* corssFadeClip);
    void UpdateClipEvent(GPUSkinningClip* clip, float time, EventCursor& cursor);
    void RaiseEvents(const GPUSkinningClip* clip, long long lo, long long hi, bool ascending);
    static int OnceFrameIndex(const GPUSkinningClip& clip, float time);
    static double FramePosition(const GPUSkinningClip& clip, float time);
    void ConstructJoints();
    void DeleteInvalidJoints(std::vector<GPUSkinningPlayerJoint*>& invalid);
    void UpdateJoints(GPUSkinningFrame& frame);
    bool IsRootMotionOn() const;
    bool IsBlending() const;
    float RandomUpTo(float length);
    static int EndIndex(const GPUSkinningClip& clip);

    Engine::SceneObject* go;
    Engine::Transform* transform;
    Engine::Ref<Engine::MeshRenderer> mr;
    Engine::Ref<Engine::MeshFilter> mf;
    float mTime = 0;
    float timeDiff = 0;
    float crossFadeTime = -1;
    float crossFadeProgress = 0;
    float lastPlayedTime = 0;
    GPUSkinningClip* lastPlayedClip = nullptr;
    int lastPlayingFrameIndex = -1;
    GPUSkinningClip* lastPlayingClip = nullptr;
    GPUSkinningClip* playingClip = nullptr;
    GPUSkinningPlayerResources* res;
    Engine::MaterialPropertyBlock mpb;
    int rootMotionFrameIndex = -1;
    float mSpeedMultiplier = 1;
    bool rootMotionEnabled = false;
    bool editorResetTime = false;
    GPUSKinningCullingMode cullingMode = GPUSKinningCullingMode::CullUpdateTransforms;
    bool visible = false;
    bool lodEnabled = true;
    bool isPlaying = false;
    std::vector<Engine::Ref<GPUSkinningPlayerJoint>> joints;
    std::map<std::string, std::string> _aniTransitions;
    std::minstd_rand m_Random;
    EventCursor m_PlayingEvents;
    EventCursor m_FadedEvents;
    bool m_StepWarned = false;  // one warning for a run of steps that are not finite numbers
};
