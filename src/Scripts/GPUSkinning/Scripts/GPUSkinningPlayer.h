/*
 * Play or CrossFade picks a clip, and Update does the rest: it chooses the material for the
 * current state, turns the clock into a frame index, sends that frame to the renderer and then
 * advances the clocks. The old clip and its time are kept at each change so that a fade can blend
 * from them. Joints, root motion and events are handled when the clip or frame index changes, not
 * on each step. A player starts with no clip, and until one is set Update returns at once.
 */
#pragma once
// Plays the baked clips of one animated scene object: own clock for clips that play once, the shared clock for
// looping clips, six material variants by root-motion and cross-fade state, the frame sent through a property
// block, cross-fades, root motion, joints for exposed bones, events, and automatic transitions with a speed
// multiplier per clip. Frame maths is in 32-bit float. A clip of one frame stays on frame 0 (normalized time 0).
// Main thread only; the player does not own its scene object or resources. A per-frame update allocates
// nothing once every property and event slot has been used once.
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
    // The pose stays as last drawn. Resume goes on from there, while Play of the same clip starts
    // it again.
    void Stop() { isPlaying = false; }
    void Resume() {
        if (playingClip) isPlaying = true;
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
    const std::vector<GPUSkinningPlayerJoint*>& Joints() const { return joints; }
    Engine::Vector3 Position() const { return transform ? transform->Position() : Engine::Vector3::Zero(); }
    Engine::Vector3 LocalPosition() const { return transform ? transform->LocalPosition() : Engine::Vector3::Zero(); }
    bool RootMotionEnabled() const { return rootMotionEnabled; }
    // Clearing the frame index lets the next frame handled apply its movement even if that index
    // was used before.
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
    // A float argument such as 0.5f selects this overload; a plain 0 or 0.5 is ambiguous with the
    // bool one and does not compile.
    void SetTimeDiff(float time) { timeDiff = time; }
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
    void SetNewPlayingClip(GPUSkinningClip* clip);
    void Update_Internal(float timeDelta);
    void UpdateMaterial(float deltaTime, GPUSkinningMaterial* currMtrl, GPUSkinningMaterial* currShadowMtrl);
    void DoRootMotion(GPUSkinningFrame* frame, float blend, bool doRotate);
    void UpdateEvents(GPUSkinningClip* playingClip, int playingFrameIndex, GPUSkinningClip* corssFadeClip,
                      int crossFadeFrameIndex);
    void UpdateClipEvent(GPUSkinningClip* clip, int frameIndex);
    void ConstructJoints();
    void DeleteInvalidJoints(std::vector<GPUSkinningPlayerJoint*>& invalid);
    void UpdateJoints(GPUSkinningFrame& frame);
    bool IsRootMotionOn() const;
    bool IsBlending() const;
    float RandomUpTo(float length);
    static int EndIndex(const GPUSkinningClip& clip);

    Engine::SceneObject* go;
    Engine::Transform* transform;
    Engine::MeshRenderer* mr;
    Engine::MeshFilter* mf;
    float mTime = 0;
    float timeDiff = 0;
    // Negative until the first CrossFade; it goes with crossFadeProgress to the resources, which
    // decide whether a fade is running.
    float crossFadeTime = -1;
    float crossFadeProgress = 0;
    float lastPlayedTime = 0;
    // The clip to fade from, set when the clip changes. The clip pointers here point into the
    // animation's clips vector, so that vector must not grow or shrink while a player uses it.
    GPUSkinningClip* lastPlayedClip = nullptr;
    // Together with lastPlayingClip this marks what UpdateMaterial last handled, not the fade
    // source; it is how repeated frames are recognised.
    int lastPlayingFrameIndex = -1;
    GPUSkinningClip* lastPlayingClip = nullptr;
    GPUSkinningClip* playingClip = nullptr;
    GPUSkinningPlayerResources* res;
    Engine::MaterialPropertyBlock mpb;
    int rootMotionFrameIndex = -1;
    float mSpeedMultiplier = 1;
    bool rootMotionEnabled = false;
    // Despite its name this acts in play mode too: it makes the first step of a clip that plays
    // once end at time 0.
    bool editorResetTime = false;
    GPUSKinningCullingMode cullingMode = GPUSKinningCullingMode::CullUpdateTransforms;
    // In play mode the frame data waits for SetVisible(true) unless the culling mode is
    // AlwaysAnimate.
    bool visible = false;
    bool lodEnabled = true;
    bool isPlaying = false;
    std::vector<GPUSkinningPlayerJoint*> joints;
    std::map<std::string, std::string> _aniTransitions;
    std::minstd_rand m_Random;
};
