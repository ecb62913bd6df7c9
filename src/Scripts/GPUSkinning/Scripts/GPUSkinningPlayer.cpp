// The GPU-skinning player.
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Engine/Application.h"
#include "Engine/Object.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"

namespace {

[[noreturn]] void BadWrapMode() { throw std::logic_error("GPUSkinningPlayer: unknown wrap mode"); }

int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }

}  // namespace

// Reuses the object's renderer and filter or adds them. No clip is set yet, so the shadow material
// in slot 1 comes from the RootOff_BlendOff state. One instance id gives one sequence of random
// offsets.
GPUSkinningPlayer::GPUSkinningPlayer(Engine::SceneObject& attachToThisGo, GPUSkinningPlayerResources* res_)
    : go(&attachToThisGo), transform(&attachToThisGo.GetTransform()), res(res_),
      m_Random(static_cast<unsigned>(attachToThisGo.GetInstanceID()) | 1u) {
    mr = go->GetComponent<Engine::MeshRenderer>();
    if (!mr) mr = go->AddComponent<Engine::MeshRenderer>();
    mf = go->GetComponent<Engine::MeshFilter>();
    if (!mf) mf = go->AddComponent<Engine::MeshFilter>();
    // In play mode the renderer stays off until the first UpdateMaterial call, so the unposed mesh
    // does not show before a clip runs.
    if (Engine::Application::IsPlaying()) mr->SetEnabled(false);

    std::vector<Engine::Ref<Engine::Material>> materials;
    materials.push_back(mr->SharedMaterial());
    if (!res->shadowMtrls.empty())
        if (GPUSkinningMaterial* shadow = GetCurrentShadowMaterial()) materials.push_back(shadow->material);
    mr->SetSharedMaterials(std::move(materials));
    mf->SetSharedMesh(res->mesh);
    ConstructJoints();
}

// ---- frame maths --------------------------------------------------------------------------------------------

int GPUSkinningPlayer::GetTheLastFrameIndex_WrapMode_Once(const GPUSkinningClip& clip) {
    return CeilToInt(clip.length * static_cast<float>(clip.fps));
}

// Maps a time to a frame by wrapping over the last index plus one. With length 1 and fps 30 there
// are 31 indices, 0 to 30, so time 1.5 gives 45 % 31 = 14.
int GPUSkinningPlayer::GetFrameIndex_WrapMode_Loop(const GPUSkinningClip& clip, float time) {
    int frames = CeilToInt(clip.length * static_cast<float>(clip.fps)) + 1;
    return CeilToInt(static_cast<float>(clip.fps) * time) % frames;
}

int GPUSkinningPlayer::EndIndex(const GPUSkinningClip& clip) {
    return static_cast<int>(clip.length * static_cast<float>(clip.fps)) - 1;
}

// A clip that plays once reads this player's own mTime. A looping clip reads the clock in the
// shared resources, so players on the same resources stay in step unless the clip asks for
// individual differences, when timeDiff shifts each one.
float GPUSkinningPlayer::GetCurrentTime() const {
    if (!playingClip || playingClip->wrapMode == GPUSkinningWrapMode::Once) return mTime;
    if (playingClip->wrapMode == GPUSkinningWrapMode::Loop)
        return playingClip->individualDifferenceEnabled ? res->Time + timeDiff : res->Time;
    BadWrapMode();
}

int GPUSkinningPlayer::GetFrameIndex() const {
    if (!playingClip) return 0;
    float time = GetCurrentTime();
    if (time == playingClip->length) return GetTheLastFrameIndex_WrapMode_Once(*playingClip);
    return GetFrameIndex_WrapMode_Loop(*playingClip, time);
}

// lastPlayedTime goes on growing during a fade, so a clip that plays once is held on its last
// frame after its end, while a looping clip wraps.
int GPUSkinningPlayer::GetCrossFadeFrameIndex() const {
    if (!lastPlayedClip) return 0;
    if (lastPlayedClip->wrapMode == GPUSkinningWrapMode::Once) {
        if (lastPlayedTime >= lastPlayedClip->length) return GetTheLastFrameIndex_WrapMode_Once(*lastPlayedClip);
        return GetFrameIndex_WrapMode_Loop(*lastPlayedClip, lastPlayedTime);
    }
    if (lastPlayedClip->wrapMode == GPUSkinningWrapMode::Loop)
        return GetFrameIndex_WrapMode_Loop(*lastPlayedClip, lastPlayedTime);
    BadWrapMode();
}

bool GPUSkinningPlayer::IsTimeAtTheEndOfLoop() const {
    return playingClip && GetFrameIndex() > EndIndex(*playingClip);
}

float GPUSkinningPlayer::NormalizedTime() const {
    if (!playingClip) return 0;
    int n = EndIndex(*playingClip);
    // A clip of one frame (or none) has no span to divide by.
    if (n <= 0) return 0;
    return static_cast<float>(GetFrameIndex()) / static_cast<float>(n);
}

// For a looping clip this moves the shared clock, so other looping players on the same resources
// move too. With individual differences timeDiff is taken off because GetCurrentTime adds it back:
// length 2, v 0.5 and timeDiff 0.5 store 2.5, which reads back as 3, one full length plus half.
void GPUSkinningPlayer::SetNormalizedTime(float v) {
    if (!playingClip) return;
    float t = std::clamp(v, 0.0f, 1.0f);
    if (playingClip->wrapMode == GPUSkinningWrapMode::Once)
        mTime = t * playingClip->length;
    else if (playingClip->wrapMode == GPUSkinningWrapMode::Loop)
        res->Time = playingClip->individualDifferenceEnabled
                        ? playingClip->length + t * playingClip->length - timeDiff
                        : t * playingClip->length;
    else
        BadWrapMode();
}

// ---- material state -----------------------------------------------------------------------------------------

bool GPUSkinningPlayer::IsRootMotionOn() const { return playingClip && playingClip->rootMotionEnabled && rootMotionEnabled; }

bool GPUSkinningPlayer::IsBlending() const { return res->IsCrossFadeBlending(lastPlayedClip, crossFadeTime, crossFadeProgress); }

// The faded clip counts by its own root-motion flag, whatever this player's rootMotionEnabled
// says. Root motion on, while fading from a clip without it, gives
// RootOn_BlendOn_CrossFadeRootOff.
GPUSkinningPlayerResources::MaterialState GPUSkinningPlayer::GetCurrentMaterialState() const {
    using S = GPUSkinningPlayerResources::MaterialState;
    if (!playingClip) return S::RootOff_BlendOff;
    bool blending = IsBlending();
    bool fadedRoot = blending && lastPlayedClip->rootMotionEnabled;
    if (IsRootMotionOn())
        return blending ? (fadedRoot ? S::RootOn_BlendOn_CrossFadeRootOn : S::RootOn_BlendOn_CrossFadeRootOff)
                        : S::RootOn_BlendOff;
    return blending ? (fadedRoot ? S::RootOff_BlendOn_CrossFadeRootOn : S::RootOff_BlendOn_CrossFadeRootOff)
                    : S::RootOff_BlendOff;
}

GPUSkinningMaterial* GPUSkinningPlayer::GetCurrentMaterial() const { return res->GetMaterial(GetCurrentMaterialState()); }

GPUSkinningMaterial* GPUSkinningPlayer::GetCurrentShadowMaterial() const {
    return res->GetShadowMaterial(GetCurrentMaterialState());
}

// ---- playing ------------------------------------------------------------------------------------------------

float GPUSkinningPlayer::RandomUpTo(float length) {
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(m_Random) * length;
}

// The old clip and its time are saved before playingClip, mTime and timeDiff change, because
// GetCurrentTime works from all three; the other order would record the new clip's time as the
// fade source.
void GPUSkinningPlayer::SetNewPlayingClip(GPUSkinningClip* clip) {
    lastPlayedClip = playingClip;
    lastPlayedTime = GetCurrentTime();
    isPlaying = true;
    playingClip = clip;
    mTime = 0;
    rootMotionFrameIndex = -1;
    editorResetTime = true;
    timeDiff = RandomUpTo(clip->length);
}

void GPUSkinningPlayer::Play(const std::string& clipName) {
    if (GPUSkinningClip* clip = GetClip(clipName)) {
        auto& clips = res->anim->clips;
        Play(static_cast<int>(clip - clips.data()));
    }
}

// An id out of range is ignored. The clip already playing restarts only if it plays once and has
// reached its end, or if the player was stopped; otherwise it runs on, so repeated calls do not
// reset it.
void GPUSkinningPlayer::Play(int clipId) {
    auto& clips = res->anim->clips;
    if (clipId < 0 || clipId >= static_cast<int>(clips.size())) return;
    GPUSkinningClip* clip = &clips[static_cast<size_t>(clipId)];
    if (playingClip != clip) {
        SetNewPlayingClip(clip);
    } else if (playingClip->wrapMode == GPUSkinningWrapMode::Once && IsTimeAtTheEndOfLoop()) {
        SetNewPlayingClip(clip);
    } else if (!isPlaying) {
        SetNewPlayingClip(clip);
    }
}

void GPUSkinningPlayer::CrossFade(const std::string& clipName, float fadeLength) {
    if (GPUSkinningClip* clip = GetClip(clipName))
        CrossFade(static_cast<int>(clip - res->anim->clips.data()), fadeLength);
}

// With no clip to fade from, or with the target already playing, this is a plain Play. Otherwise
// progress restarts at 0 and Update_Internal adds each step's time to it.
void GPUSkinningPlayer::CrossFade(int clipId, float fadeLength) {
    auto& clips = res->anim->clips;
    if (clipId < 0 || clipId >= static_cast<int>(clips.size())) return;
    GPUSkinningClip* clip = &clips[static_cast<size_t>(clipId)];
    if (!playingClip || playingClip == clip) {
        Play(clipId);
        return;
    }
    crossFadeProgress = 0;
    crossFadeTime = fadeLength;
    SetNewPlayingClip(clip);
}

// Each clip name has one follower: emplace keeps the first entry, and a second call with the same
// name returns false and changes nothing.
bool GPUSkinningPlayer::AddAniTransition(const std::string& from, const std::string& to) {
    return _aniTransitions.emplace(from, to).second;
}

std::optional<std::string> GPUSkinningPlayer::GetNextAni(const std::string& aniName) const {
    auto it = _aniTransitions.find(aniName);
    if (it == _aniTransitions.end()) return std::nullopt;
    return it->second;
}

// The flag is stored on the clip in the shared animation, so it holds for every player using that
// animation, each with its own multiplier.
void GPUSkinningPlayer::SetAniHasSpeedMultiplier(const std::string& aniName) {
    if (GPUSkinningClip* clip = GetClip(aniName)) clip->hasSpeedMultiplier = true;
}

std::vector<std::string> GPUSkinningPlayer::GetAnimationNames() const {
    std::vector<std::string> names;
    for (const auto& c : res->anim->clips) names.push_back(c.name);
    return names;
}

GPUSkinningClip* GPUSkinningPlayer::GetClip(const std::string& clipName) const {
    for (auto& c : res->anim->clips)
        if (c.name == clipName) return &c;
    return nullptr;
}

void GPUSkinningPlayer::FillEvents(const GPUSkinningClip* clip, GPUSkinningBetterList<GPUSkinningAnimEvent>& events) {
    events.Clear();
    if (clip && !clip->events.empty()) events.AddRange(&clip->events);
}

std::optional<std::string> GPUSkinningPlayer::PlayingClipName() const {
    if (!playingClip) return std::nullopt;
    return playingClip->name;
}

GPUSKinningCullingMode GPUSkinningPlayer::CullingMode() const {
    return Engine::Application::IsPlaying() ? cullingMode : GPUSKinningCullingMode::AlwaysAnimate;
}

bool GPUSkinningPlayer::Visible() const { return Engine::Application::IsPlaying() ? visible : true; }

void GPUSkinningPlayer::SetLODEnabled(bool value) {
    lodEnabled = value;
    for (GPUSkinningPlayerMono* p : res->players)
        if (p->Player() == this) {
            res->LODSettingChanged(p);
            break;
        }
}

void GPUSkinningPlayer::SetTimeDiff(bool random) {
    if (!random) {
        timeDiff = 0;
        return;
    }
    if (!playingClip) throw std::logic_error("GPUSkinningPlayer::SetTimeDiff needs a playing clip");
    timeDiff = RandomUpTo(playingClip->length);
}

// Scales a random offset rather than setting one: with length 2 and time 0.5 the result lies
// between 0 and 1.
void GPUSkinningPlayer::SetNormalDiff(float time) {
    if (playingClip) timeDiff = RandomUpTo(playingClip->length) * time;
}

void GPUSkinningPlayer::SetNormalTime(float normalTime) {
    if (playingClip) mTime = RandomUpTo(playingClip->length) * normalTime;
}

void GPUSkinningPlayer::SetLODMesh(Engine::Mesh* mesh) {
    if (!lodEnabled) mesh = res->mesh;
    if (mf && mf->SharedMesh() != mesh) mf->SetSharedMesh(mesh);
}

// ---- per frame ----------------------------------------------------------------------------------------------

void GPUSkinningPlayer::Update(float timeDelta) {
    if (!playingClip) return;
    if (playingClip->hasSpeedMultiplier) timeDelta *= mSpeedMultiplier;
    Update_Internal(timeDelta);
}

// Drawing comes before the clocks advance, so a new fade is first shown at progress 0. Without a
// material for the current state the whole step is skipped, and neither mTime nor the fade moves
// on.
void GPUSkinningPlayer::Update_Internal(float dt) {
    if (!isPlaying || !playingClip) return;
    GPUSkinningMaterial* currMtrl = GetCurrentMaterial();
    if (!currMtrl) return;
    GPUSkinningMaterial* currShadowMtrl = GetCurrentShadowMaterial();

    const auto& materials = mr->SharedMaterials();
    if (materials.empty() || materials[0].Get() != currMtrl->material.get()) {
        auto list = materials;
        if (list.empty()) list.resize(1);
        list[0] = currMtrl->material;
        mr->SetSharedMaterials(std::move(list));
    }
    if (mr->SharedMaterials().size() >= 2 && mr->SharedMaterials()[1].Get() && currShadowMtrl &&
        mr->SharedMaterials()[1].Get() != currShadowMtrl->material.get()) {
        auto list = mr->SharedMaterials();
        list[1] = currShadowMtrl->material;
        mr->SetSharedMaterials(std::move(list));
    }

    if (playingClip->wrapMode == GPUSkinningWrapMode::Loop) {
        UpdateMaterial(dt, currMtrl, currShadowMtrl);
    } else if (playingClip->wrapMode == GPUSkinningWrapMode::Once) {
        if (mTime < playingClip->length) {
            UpdateMaterial(dt, currMtrl, currShadowMtrl);
            mTime += dt;
            // The first step after a clip change throws its dt away. With dt 0.1, mTime is 0 after
            // the first step and 0.1 after the second, so a long first step cannot skip the start.
            if (editorResetTime) {
                mTime = 0;
                editorResetTime = false;
            }
            mTime = std::min(mTime, playingClip->length);
        } else {
            mTime = playingClip->length;
            UpdateMaterial(dt, currMtrl, currShadowMtrl);
        }
    } else {
        BadWrapMode();
    }
    crossFadeProgress += dt;
    lastPlayedTime += dt;

    // Runs in the same step in which mTime reaches the length. A transition to the clip itself
    // restarts it, since Play finds it at its end; without a transition the clip holds its last
    // frame and isPlaying stays true.
    if (playingClip->wrapMode == GPUSkinningWrapMode::Once && mTime >= playingClip->length) {
        auto it = _aniTransitions.find(playingClip->name);
        if (it != _aniTransitions.end()) Play(it->second);
    }
}

void GPUSkinningPlayer::UpdateMaterial(float deltaTime, GPUSkinningMaterial* currMtrl,
                                       GPUSkinningMaterial* currShadowMtrl) {
    if (Engine::Application::IsPlaying() && !mr->Enabled()) mr->SetEnabled(true);
    int frameIndex = GetFrameIndex();
    // Steps that land on the same clip and frame only pass their time to the resources. A 30 fps
    // clip stepped 60 times a second comes here about every second step, so its events and root
    // motion do not repeat.
    if (lastPlayingClip == playingClip && lastPlayingFrameIndex == frameIndex) {
        res->Update(deltaTime, currMtrl, currShadowMtrl, EnableShadow);
        return;
    }
    lastPlayingClip = playingClip;
    lastPlayingFrameIndex = frameIndex;

    bool blending = IsBlending();
    int frameIndex_crossFade = -1;
    GPUSkinningFrame* frame_crossFade = nullptr;
    float blend = 1;
    if (blending) {
        frameIndex_crossFade = GetCrossFadeFrameIndex();
        if (frameIndex_crossFade >= 0 && static_cast<size_t>(frameIndex_crossFade) < lastPlayedClip->frames.size())
            frame_crossFade = &lastPlayedClip->frames[static_cast<size_t>(frameIndex_crossFade)];
        blend = res->CrossFadeBlendFactor(crossFadeProgress, crossFadeTime);
    }
    // A frame index past the baked frames draws the last one.
    GPUSkinningFrame* frame = nullptr;
    if (!playingClip->frames.empty())
        frame = &playingClip->frames[std::min(static_cast<size_t>(std::max(frameIndex, 0)), playingClip->frames.size() - 1)];

    // An invisible player skips the property block and joints unless it always animates; the
    // events below do not depend on visibility.
    if (frame && (Visible() || CullingMode() == GPUSKinningCullingMode::AlwaysAnimate)) {
        res->Update(deltaTime, currMtrl, currShadowMtrl, EnableShadow);
        res->UpdatePlayingData(mpb, playingClip, frameIndex, *frame, IsRootMotionOn(), lastPlayedClip,
                               frameIndex_crossFade, crossFadeTime, crossFadeProgress);
        mr->SetPropertyBlock(mpb, 0);
        if (currShadowMtrl && mr->SharedMaterials().size() >= 2) mr->SetPropertyBlock(mpb, 1);
        UpdateJoints(*frame);
    }
    if (frame && IsRootMotionOn() && frameIndex != rootMotionFrameIndex &&
        CullingMode() != GPUSKinningCullingMode::CullCompletely) {
        rootMotionFrameIndex = frameIndex;
        // The faded clip moves first and does not rotate. DoRootMotion reads the current forward
        // direction, so a rotation before the second move would bend it. Without a fade this call
        // gets null and does nothing.
        DoRootMotion(frame_crossFade, 1 - blend, false);
        DoRootMotion(frame, blend, true);
    }
    UpdateEvents(playingClip, frameIndex, blending ? lastPlayedClip : nullptr, frameIndex_crossFade);
}

// The movement is the forward vector turned by the baked rotation, times the baked distance and
// blend: a distance of 0.2 at blend 0.75 moves 0.15. The rotation is applied in full, not scaled
// by blend.
void GPUSkinningPlayer::DoRootMotion(GPUSkinningFrame* frame, float blend, bool doRotate) {
    if (!frame) return;
    Engine::Vector3 delta = frame->rootMotionDeltaPositionQ.Rotate(transform->Forward()) *
                            frame->rootMotionDeltaPositionL * blend;
    transform->SetPosition(transform->Position() + delta);
    if (doRotate) transform->SetRotation(transform->Rotation() * frame->rootMotionDeltaRotation);
}

// Both clips come in as arguments, so a handler that calls Play during the first call does not
// change which clip the second one checks.
void GPUSkinningPlayer::UpdateEvents(GPUSkinningClip* playing, int playingFrameIndex, GPUSkinningClip* corssFadeClip,
                                     int crossFadeFrameIndex) {
    UpdateClipEvent(playing, playingFrameIndex);
    if (corssFadeClip) UpdateClipEvent(corssFadeClip, crossFadeFrameIndex);
}

// Only an exact index match fires, and only the first matching event in the list; later entries
// for the same frame are not reported.
void GPUSkinningPlayer::UpdateClipEvent(GPUSkinningClip* clip, int frameIndex) {
    if (!clip || !onAnimEvent) return;
    for (const GPUSkinningAnimEvent& e : clip->events)
        if (e.frameIndex == frameIndex) {
            onAnimEvent(*this, e.eventId);
            return;
        }
}

// ---- joints -------------------------------------------------------------------------------------------------

void GPUSkinningPlayer::ConstructJoints() {
    if (!res->anim) return;
    std::vector<GPUSkinningPlayerJoint*> existing = go->GetComponentsInChildren<GPUSkinningPlayerJoint>(true);
    auto& bones = res->anim->bones;
    for (size_t i = 0; i < bones.size(); ++i) {
        GPUSkinningBone& bone = bones[i];
        if (!bone.isExposed) continue;
        int index = static_cast<int>(i);
        // Matching by guid lets a joint object survive a change in bone order; Init then refreshes
        // its stored index.
        auto it = std::find_if(existing.begin(), existing.end(),
                               [&](GPUSkinningPlayerJoint* j) { return j->BoneGUID() == bone.guid; });
        if (it != existing.end()) {
            GPUSkinningPlayerJoint* joint = *it;
            if (joint->BoneIndex() != index) joint->Init(index, bone.guid);
            joints.push_back(joint);
            // Taken joints leave the list, so what remains at the end belongs to no exposed bone.
            // Those leftovers are deleted in play mode only.
            existing.erase(it);
            continue;
        }
        auto object = Engine::SceneObject::Create(bone.name);
        object->GetTransform().SetParent(transform, false);
        object->GetTransform().SetLocalPosition(Engine::Vector3::Zero());
        object->GetTransform().SetLocalScale(Engine::Vector3::One());
        auto* joint = object->AddComponent<GPUSkinningPlayerJoint>();
        joint->Init(index, bone.guid);
        joints.push_back(joint);
    }
    if (Engine::Application::IsPlaying()) DeleteInvalidJoints(existing);
}

void GPUSkinningPlayer::DeleteInvalidJoints(std::vector<GPUSkinningPlayerJoint*>& invalid) {
    for (GPUSkinningPlayerJoint* joint : invalid) {
        Engine::Transform& jt = joint->GetTransform();
        // Children move to the player's transform first, so they are not under the joint object
        // when it is destroyed. Each SetParent lowers ChildCount, so taking child 0 every time
        // ends the loop.
        while (jt.ChildCount() > 0) {
            Engine::Transform* child = jt.GetChild(0);
            child->SetParent(transform, false);
            child->SetLocalPosition(Engine::Vector3::Zero());
        }
        Engine::Object::DestroyImmediate(joint->GetSceneObject());
    }
}

void GPUSkinningPlayer::UpdateJoints(GPUSkinningFrame& frame) {
    if (joints.empty()) return;
    bool rootOn = IsRootMotionOn();
    auto& bones = res->anim->bones;
    for (size_t i = 0; i < joints.size();) {
        GPUSkinningPlayerJoint* joint = joints[i];
        // After an erase the next joint slides into position i, so i is not advanced.
        if (joint->IsDestroyed() || !joint->GetSceneObject() || joint->GetSceneObject()->IsDestroyed()) {
            joints.erase(joints.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        int b = joint->BoneIndex();
        // A frame that holds only small matrices has an empty matrices list, and its joints keep
        // their last pose.
        if (b >= 0 && static_cast<size_t>(b) < frame.matrices.size() && static_cast<size_t>(b) < bones.size()) {
            // The inverse bind pose undoes the bind pose in the skinning matrix and leaves the
            // bone's own transform. With root motion on, the root bone's matrix is taken out too,
            // because the scene object carries that movement.
            Engine::Matrix4x4 m = frame.matrices[static_cast<size_t>(b)] * bones[static_cast<size_t>(b)].BindposeInv();
            if (rootOn) m = frame.RootMotionInv(res->anim->rootBoneIndex) * m;
            Engine::Transform* t = joint->Transform();
            t->SetLocalPosition(m.MultiplyPoint3x4(Engine::Vector3::Zero()));
            Engine::Vector3 right = m.MultiplyVector(Engine::Vector3::Right()).Normalized();
            // Builds the shortest rotation that turns the X axis onto the bone's right vector;
            // roll about it is not carried over. For right (0, 1, 0) the axis is (0, 0, 1) and d
            // is 0, which normalizes to 90 degrees about Z.
            Engine::Vector3 axis = Engine::Vector3::Cross(Engine::Vector3::Right(), right);
            float d = Engine::Vector3::Dot(Engine::Vector3::Right(), right);
            // When the vectors are opposite, axis and 1 + d both vanish and cannot be normalized,
            // so a half turn about Y is used.
            Engine::Quaternion q = d < -0.999999f ? Engine::Quaternion{0, 1, 0, 0}
                                                  : Engine::Quaternion{axis.x, axis.y, axis.z, 1 + d}.Normalized();
            t->SetLocalRotation(q);
        }
        ++i;
    }
}
