// The GPU-skinning player.
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "Engine/Application.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/Object.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningFrameCount.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"

namespace {

// Plays baked clips on one scene object: it turns time into a frame index, fits the renderer's
// materials to the root motion and cross-fade state, passes frame data through a property block,
// and moves the joints. Update drives it: Update_Internal checks the step and the materials, then
// UpdateMaterial draws the frame, applies root motion and raises events. Looping clips read the
// clock in res, which players share, while clips that play once keep their own mTime. A clip
// change goes through SetNewPlayingClip, which keeps the old clip and its time so that a fade can
// continue from them.
[[noreturn]] void BadWrapMode() { throw std::logic_error("GPUSkinningPlayer: unknown wrap mode"); }

// The frame inside a clip of `frames` frames at a frame position that may lie outside it (wrapped, backwards too).
long long Wrap(double position, int frames) {
    // fmod keeps the sign of the position, so a backwards position needs one clip added: -1 in a
    // clip of 31 frames gives -1, then 30.
    double r = std::fmod(position, static_cast<double>(frames));
    if (r < 0) r += frames;
    return static_cast<long long>(r);
}

}  // namespace

// res_ must not be null and must outlive the player. The random offsets are seeded from the
// object's instance id, so the same id draws the same sequence; the lowest bit is forced on, which
// gives ids 4 and 5 the same seed.
GPUSkinningPlayer::GPUSkinningPlayer(Engine::SceneObject& attachToThisGo, GPUSkinningPlayerResources* res_)
    : go(&attachToThisGo), transform(&attachToThisGo.GetTransform()), res(res_),
      m_Random(static_cast<unsigned>(attachToThisGo.GetInstanceID()) | 1u) {
    Engine::MeshRenderer* renderer = go->GetComponent<Engine::MeshRenderer>();
    if (!renderer) renderer = go->AddComponent<Engine::MeshRenderer>();
    Engine::MeshFilter* filter = go->GetComponent<Engine::MeshFilter>();
    if (!filter) filter = go->AddComponent<Engine::MeshFilter>();
    mr = renderer;
    mf = filter;
    // UpdateMaterial switches the renderer back on, so in play mode it stays hidden until the
    // first step that has a clip to draw.
    if (Engine::Application::IsPlaying()) renderer->SetEnabled(false);

    std::vector<Engine::Ref<Engine::Material>> materials;
    materials.push_back(renderer->SharedMaterial());
    // Slot 1 exists only when there are shadow variants. Update_Internal replaces materials in
    // existing slots and adds none, so the slot has to be made here.
    if (!res->shadowMtrls.empty())
        if (GPUSkinningMaterial* shadow = GetCurrentShadowMaterial()) materials.push_back(shadow->material);
    renderer->SetSharedMaterials(std::move(materials));
    filter->SetSharedMesh(res->mesh);
    ConstructJoints();
}

// ---- frame maths --------------------------------------------------------------------------------------------

int GPUSkinningPlayer::GetTheLastFrameIndex_WrapMode_Once(const GPUSkinningClip& clip) {
    // The index of the last frame, not the number of frames: 1 s at 30 frames a second gives 30,
    // so indices run from 0 to 30 and the clip counts 31 frames.
    return GPUSkinningFrameCount::Ceil(clip.length * static_cast<float>(clip.fps));
}

int GPUSkinningPlayer::GetFrameIndex_WrapMode_Loop(const GPUSkinningClip& clip, float time) {
    // The modulus is the frame count, one more than the last index. At 30 frames a second a clip
    // of 1 s has 31 frames, and time 1.05 gives position 32, which wraps to frame 1.
    int frames = GetTheLastFrameIndex_WrapMode_Once(clip) + 1;
    return static_cast<int>(Wrap(FramePosition(clip, time), frames));
}

// The looping clip's frame position CeilToInt(fps x time), not wrapped: NaN and endless times are position 0.
double GPUSkinningPlayer::FramePosition(const GPUSkinningClip& clip, float time) {
    // Rounding up means that a time just after 0 already shows frame 1: 0.01 s at 30 frames a
    // second is 0.3, hence 1.
    float v = std::ceil(static_cast<float>(clip.fps) * time);
    return std::isfinite(v) ? static_cast<double>(v) : 0.0;
}

// A clip that plays once is held between its first frame (at or before time 0, and at NaN) and its last.
int GPUSkinningPlayer::OnceFrameIndex(const GPUSkinningClip& clip, float time) {
    if (!(time > 0)) return 0;
    // The end is caught before the looping formula, which would wrap later times back to the
    // start.
    if (time >= clip.length) return GetTheLastFrameIndex_WrapMode_Once(clip);
    return GetFrameIndex_WrapMode_Loop(clip, time);
}

int GPUSkinningPlayer::EndIndex(const GPUSkinningClip& clip) {
    // The threshold for the end of a clip, one below the truncated frame product: 29 for 1 s at 30
    // frames a second. An empty clip gives -1.
    return GPUSkinningFrameCount::Trunc(clip.length * static_cast<float>(clip.fps)) - 1;
}

// A looping clip follows the shared clock, so its players run in step unless the clip allows
// individual differences, in which case timeDiff shifts this player alone.
float GPUSkinningPlayer::GetCurrentTime() const {
    if (!playingClip || playingClip->wrapMode == GPUSkinningWrapMode::Once) return mTime;
    if (playingClip->wrapMode == GPUSkinningWrapMode::Loop)
        return playingClip->individualDifferenceEnabled ? res->Time + timeDiff : res->Time;
    BadWrapMode();
}

int GPUSkinningPlayer::GetFrameIndex() const {
    if (!playingClip) return 0;
    float time = GetCurrentTime();
    if (playingClip->wrapMode == GPUSkinningWrapMode::Once) return OnceFrameIndex(*playingClip, time);
    if (time == playingClip->length) return GetTheLastFrameIndex_WrapMode_Once(*playingClip);
    return GetFrameIndex_WrapMode_Loop(*playingClip, time);
}

// The faded clip is timed by lastPlayedTime, a copy taken when the clip was replaced and advanced
// by this player's own steps. A looping clip therefore fades out independently of the shared
// clock.
int GPUSkinningPlayer::GetCrossFadeFrameIndex() const {
    if (!lastPlayedClip) return 0;
    if (lastPlayedClip->wrapMode == GPUSkinningWrapMode::Once) return OnceFrameIndex(*lastPlayedClip, lastPlayedTime);
    if (lastPlayedClip->wrapMode == GPUSkinningWrapMode::Loop)
        return GetFrameIndex_WrapMode_Loop(*lastPlayedClip, lastPlayedTime);
    BadWrapMode();
}

bool GPUSkinningPlayer::IsTimeAtTheEndOfLoop() const {
    // With 1 s at 30 frames a second this turns true at frame 30. Play uses it to decide whether a
    // clip that plays once may start again.
    return playingClip && GetFrameIndex() > EndIndex(*playingClip);
}

float GPUSkinningPlayer::NormalizedTime() const {
    if (!playingClip) return 0;
    int n = EndIndex(*playingClip);
    // A clip of one frame (or none) has no span to divide by.
    if (n <= 0) return 0;
    return static_cast<float>(GetFrameIndex()) / static_cast<float>(n);
}

void GPUSkinningPlayer::SetNormalizedTime(float v) {
    if (!playingClip) return;
    float t = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    // The time is about to jump. Without a clip the cursor counts as new, so the next
    // UpdateClipEvent raises only the frame landed on and not the events jumped over.
    m_PlayingEvents.clip = nullptr;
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

// A true result must imply that lastPlayedClip is set, because GetCurrentMaterialState reads that
// clip's flags without another check.
bool GPUSkinningPlayer::IsBlending() const { return res->IsCrossFadeBlending(lastPlayedClip, crossFadeTime, crossFadeProgress); }

GPUSkinningPlayerResources::MaterialState GPUSkinningPlayer::GetCurrentMaterialState() const {
    using S = GPUSkinningPlayerResources::MaterialState;
    // The constructor asks for the shadow material before any clip plays, so having no clip must
    // give a valid state.
    if (!playingClip) return S::RootOff_BlendOff;
    bool blending = IsBlending();
    bool fadedRoot = blending && lastPlayedClip->rootMotionEnabled;
    // Root motion of the playing clip needs both the clip's flag and the player's switch; for the
    // faded clip its own flag decides.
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

void GPUSkinningPlayer::SetNewPlayingClip(GPUSkinningClip* clip) {
    // The old clip and its time are saved first, because GetCurrentTime depends on playingClip and
    // mTime, both overwritten below.
    lastPlayedClip = playingClip;
    lastPlayedTime = GetCurrentTime();
    // The clip faded out goes on raising its events from where it stood.
    m_FadedEvents = m_PlayingEvents;
    m_PlayingEvents = EventCursor{};
    isPlaying = true;
    playingClip = clip;
    mTime = 0;
    // An index that no frame has, so the new clip's first frame applies its root motion even if
    // its number equals the old clip's last one.
    rootMotionFrameIndex = -1;
    editorResetTime = true;
    timeDiff = RandomUpTo(clip->length);
}

// An unknown name does nothing and leaves the current clip running. Among clips with equal names
// the first is played.
void GPUSkinningPlayer::Play(const std::string& clipName) {
    if (GPUSkinningClip* clip = GetClip(clipName)) {
        auto& clips = res->anim->clips;
        // GetClip points into this same vector, so the pointer difference is the clip's index.
        Play(static_cast<int>(clip - clips.data()));
    }
}

void GPUSkinningPlayer::Play(int clipId) {
    auto& clips = res->anim->clips;
    if (clipId < 0 || clipId >= static_cast<int>(clips.size())) return;
    GPUSkinningClip* clip = &clips[static_cast<size_t>(clipId)];
    // Asking again for a clip that is still running changes nothing, so callers may repeat Play
    // every frame. The same clip starts over only if it plays once and has reached its end, or if
    // playing was stopped.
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

void GPUSkinningPlayer::CrossFade(int clipId, float fadeLength) {
    auto& clips = res->anim->clips;
    if (clipId < 0 || clipId >= static_cast<int>(clips.size())) return;
    GPUSkinningClip* clip = &clips[static_cast<size_t>(clipId)];
    // With no other clip to fade from, this is a plain Play with the same restart rules.
    if (!playingClip || playingClip == clip) {
        Play(clipId);
        return;
    }
    // Progress starts at 0 and grows by each step in Update_Internal until it is compared with
    // fadeLength in res.
    crossFadeProgress = 0;
    crossFadeTime = fadeLength;
    SetNewPlayingClip(clip);
}

bool GPUSkinningPlayer::AddAniTransition(const std::string& from, const std::string& to) {
    // The first transition registered for a clip stays: a second one with the same source is
    // ignored and returns false. The target name is not checked here, and Play ignores a name that
    // has no clip.
    return _aniTransitions.emplace(from, to).second;
}

std::optional<std::string> GPUSkinningPlayer::GetNextAni(const std::string& aniName) const {
    auto it = _aniTransitions.find(aniName);
    if (it == _aniTransitions.end()) return std::nullopt;
    return it->second;
}

void GPUSkinningPlayer::SetAniHasSpeedMultiplier(const std::string& aniName) {
    // The flag is set on the clip inside the shared animation, so it applies to every player that
    // uses this clip, while the multiplier itself belongs to each player.
    if (GPUSkinningClip* clip = GetClip(aniName)) clip->hasSpeedMultiplier = true;
}

std::vector<std::string> GPUSkinningPlayer::GetAnimationNames() const {
    std::vector<std::string> names;
    for (const auto& c : res->anim->clips) names.push_back(c.name);
    return names;
}

// The pointer goes into the animation's clip vector, as do playingClip and lastPlayedClip, so that
// vector must not grow or shrink while a player uses it.
GPUSkinningClip* GPUSkinningPlayer::GetClip(const std::string& clipName) const {
    for (auto& c : res->anim->clips)
        if (c.name == clipName) return &c;
    return nullptr;
}

void GPUSkinningPlayer::FillEvents(const GPUSkinningClip* clip, GPUSkinningBetterList<GPUSkinningAnimEvent>& events) {
    // Clear keeps the list's buffer, so a caller that passes the same list again normally causes
    // no allocation. A null clip leaves the list empty.
    events.Clear();
    if (clip && !clip->events.empty()) events.AddRange(&clip->events);
}

std::optional<std::string> GPUSkinningPlayer::PlayingClipName() const {
    if (!playingClip) return std::nullopt;
    return playingClip->name;
}

// Outside play mode culling has no effect, so a preview draws whatever the visibility flag says.
GPUSKinningCullingMode GPUSkinningPlayer::CullingMode() const {
    return Engine::Application::IsPlaying() ? cullingMode : GPUSKinningCullingMode::AlwaysAnimate;
}

bool GPUSkinningPlayer::Visible() const { return Engine::Application::IsPlaying() ? visible : true; }

void GPUSkinningPlayer::SetLODEnabled(bool value) {
    lodEnabled = value;
    // The resources list components rather than players, so the component that holds this player
    // is looked up. A player not in the list only stores the flag, which SetLODMesh reads.
    for (GPUSkinningPlayerMono* p : res->players)
        if (p->Player() == this) {
            res->LODSettingChanged(p);
            break;
        }
}

void GPUSkinningPlayer::SetTimeDiff(bool random) {
    m_PlayingEvents.clip = nullptr;
    if (!random) {
        // Without an offset the player runs exactly on the shared clock. Only the random case
        // needs a clip, for its length.
        timeDiff = 0;
        return;
    }
    if (!playingClip) throw std::logic_error("GPUSkinningPlayer::SetTimeDiff needs a playing clip");
    timeDiff = RandomUpTo(playingClip->length);
}

void GPUSkinningPlayer::SetNormalDiff(float time) {
    if (!playingClip) return;
    // The argument scales the random offset: with length 2, a draw of 0.5 and time 0.5 the offset
    // is 0.5 s.
    timeDiff = RandomUpTo(playingClip->length) * time;
    m_PlayingEvents.clip = nullptr;
}

void GPUSkinningPlayer::SetNormalTime(float normalTime) {
    if (!playingClip) return;
    // This affects clips that play once, since looping clips do not read mTime.
    mTime = RandomUpTo(playingClip->length) * normalTime;
    m_PlayingEvents.clip = nullptr;
}

void GPUSkinningPlayer::SetLODMesh(Engine::Mesh* mesh) {
    // With level of detail switched off the base mesh is used whatever the caller passes.
    if (!lodEnabled) mesh = res->mesh;
    Engine::MeshFilter* filter = mf.Get();
    if (filter && filter->SharedMesh() != mesh) filter->SetSharedMesh(mesh);
}

// ---- per frame ----------------------------------------------------------------------------------------------

void GPUSkinningPlayer::Update(float timeDelta) {
    if (!playingClip) return;
    // The scaled step also drives the fade progress and the faded clip's time, so a faster clip
    // fades faster too.
    if (playingClip->hasSpeedMultiplier) timeDelta *= mSpeedMultiplier;
    Update_Internal(timeDelta);
}

void GPUSkinningPlayer::Update_Internal(float dt) {
    // Each early exit leaves the clip's time, the fade and the event cursors where they stood.
    if (!isPlaying || !playingClip) return;
    GPUSkinningMaterial* currMtrl = GetCurrentMaterial();
    if (!currMtrl) return;
    Engine::MeshRenderer* renderer = mr.Get();
    if (!renderer) return;
    if (!std::isfinite(dt)) {
        // One player's step moves the clock that every player of the animation shares: a step that is not a
        // number would stop all of them.
        if (!m_StepWarned) {
            char step[32];
            std::snprintf(step, sizeof step, "%g", static_cast<double>(dt));
            Engine::Debug::LogWarning("GPUSkinningPlayer of \"" + Engine::QuoteOutside(go->Name()) +
                                      "\": a time step of " + step + " s is ignored (speed multiplier " +
                                      std::to_string(mSpeedMultiplier) + ")");
            m_StepWarned = true;
        }
        return;
    }
    // A usable step arms the warning again, so a run of bad steps is logged once and not on every
    // frame.
    m_StepWarned = false;
    // A step of more frames than float counts one by one would carry the shared clock where no frame can be told
    // from the next: it moves by the clip's length at most.
    if (std::fabs(dt) * static_cast<float>(playingClip->fps) > GPUSkinningFrameCount::kMaxFrames)
        dt = std::copysign(playingClip->length, dt);
    // This may be null, in which case slot 1 and its property block are left alone.
    GPUSkinningMaterial* currShadowMtrl = GetCurrentShadowMaterial();

    // The material slots are switched in place: a cross-fade's start and end allocate nothing.
    const auto& materials = renderer->SharedMaterials();
    if (materials.empty() || materials[0].Get() != currMtrl->material.get())
        renderer->SetSharedMaterialAt(0, currMtrl->material.get());
    if (materials.size() >= 2 && materials[1].Get() && currShadowMtrl &&
        materials[1].Get() != currShadowMtrl->material.get())
        renderer->SetSharedMaterialAt(1, currShadowMtrl->material.get());

    if (playingClip->wrapMode == GPUSkinningWrapMode::Loop) {
        // No time is advanced here, because the looping clock moves inside res->Update.
        UpdateMaterial(dt, currMtrl, currShadowMtrl);
    } else if (playingClip->wrapMode == GPUSkinningWrapMode::Once) {
        // A comparison with NaN is false, so without this reset a NaN time would count as the end
        // of the clip.
        if (std::isnan(mTime)) mTime = 0;
        if (mTime < playingClip->length) {
            // The frame is drawn before the time moves, so each step shows the time at which it
            // began.
            UpdateMaterial(dt, currMtrl, currShadowMtrl);
            mTime += dt;
            // The first step after a clip starts does not advance it: the step is dropped and
            // mTime ends at 0. The same holds for a clip that an event handler starts during
            // UpdateMaterial.
            if (editorResetTime) {
                mTime = 0;
                editorResetTime = false;
            }
            // Held inside the clip, also when played backwards.
            mTime = std::clamp(mTime, 0.0f, playingClip->length);
        } else {
            // A finished clip keeps drawing its last frame, and its steps still reach res->Update.
            mTime = playingClip->length;
            UpdateMaterial(dt, currMtrl, currShadowMtrl);
        }
    } else {
        BadWrapMode();
    }
    // Both advance after drawing, so the first step of a fade is drawn with progress 0.
    crossFadeProgress += dt;
    lastPlayedTime += dt;

    // This comes last because Play replaces playingClip and resets mTime. A transition from a clip
    // to itself also works, since Play restarts a clip that plays once and has ended.
    if (playingClip->wrapMode == GPUSkinningWrapMode::Once && mTime >= playingClip->length) {
        auto it = _aniTransitions.find(playingClip->name);
        if (it != _aniTransitions.end()) Play(it->second);
    }
}

void GPUSkinningPlayer::UpdateMaterial(float deltaTime, GPUSkinningMaterial* currMtrl,
                                       GPUSkinningMaterial* currShadowMtrl) {
    Engine::MeshRenderer* renderer = mr.Get();
    if (!renderer) return;
    if (Engine::Application::IsPlaying() && !renderer->Enabled()) renderer->SetEnabled(true);
    // The time of the frame drawn, before the shared clock moves in this step.
    float playingTime = GetCurrentTime();
    int frameIndex = GetFrameIndex();
    bool blending = IsBlending();
    // Steps shorter than a frame often land on the same index, as with 60 steps a second on a clip
    // of 30. The property block, joints and root motion then stay as they are.
    if (lastPlayingClip == playingClip && lastPlayingFrameIndex == frameIndex) {
        res->Update(deltaTime, currMtrl, currShadowMtrl, EnableShadow);
        // The same frame again can still follow a whole loop, or a faded-out clip that moved on.
        UpdateEvents(playingClip, playingTime, blending ? lastPlayedClip : nullptr);
        return;
    }
    lastPlayingClip = playingClip;
    lastPlayingFrameIndex = frameIndex;

    int frameIndex_crossFade = -1;
    GPUSkinningFrame* frame_crossFade = nullptr;
    // Without a fade the playing clip takes the full weight of the root motion.
    float blend = 1;
    if (blending) {
        frameIndex_crossFade = GetCrossFadeFrameIndex();
        // An index beyond the faded clip's frames leaves the pointer null, and DoRootMotion then
        // skips that share.
        if (frameIndex_crossFade >= 0 && static_cast<size_t>(frameIndex_crossFade) < lastPlayedClip->frames.size())
            frame_crossFade = &lastPlayedClip->frames[static_cast<size_t>(frameIndex_crossFade)];
        blend = res->CrossFadeBlendFactor(crossFadeProgress, crossFadeTime);
    }
    // A frame index past the baked frames draws the last one.
    GPUSkinningFrame* frame = nullptr;
    // A clip without frames leaves the pointer null: drawing and root motion are skipped, but
    // events are still raised.
    if (!playingClip->frames.empty())
        frame = &playingClip->frames[std::min(static_cast<size_t>(std::max(frameIndex, 0)), playingClip->frames.size() - 1)];

    if (frame && (Visible() || CullingMode() == GPUSKinningCullingMode::AlwaysAnimate)) {
        res->Update(deltaTime, currMtrl, currShadowMtrl, EnableShadow);
        res->UpdatePlayingData(mpb, playingClip, frameIndex, *frame, IsRootMotionOn(), lastPlayedClip,
                               frameIndex_crossFade, crossFadeTime, crossFadeProgress);
        renderer->SetPropertyBlock(mpb, 0);
        // The shadow slot receives the same block, so the shadow takes the same pose as the body.
        if (currShadowMtrl && renderer->SharedMaterials().size() >= 2) renderer->SetPropertyBlock(mpb, 1);
        UpdateJoints(*frame);
    }
    if (frame && IsRootMotionOn() && frameIndex != rootMotionFrameIndex &&
        CullingMode() != GPUSKinningCullingMode::CullCompletely) {
        rootMotionFrameIndex = frameIndex;
        // With blend 0.25 the object moves by 75% of the old clip's displacement and 25% of the
        // new one's. Only the last call rotates, so both displacements use the heading from before
        // this frame's turn.
        DoRootMotion(frame_crossFade, 1 - blend, false);
        DoRootMotion(frame, blend, true);
    }
    // Events come after the frame's drawing and movement, because a handler may switch to another
    // clip.
    UpdateEvents(playingClip, playingTime, blending ? lastPlayedClip : nullptr);
}

void GPUSkinningPlayer::DoRootMotion(GPUSkinningFrame* frame, float blend, bool doRotate) {
    if (!frame) return;
    // The baked motion is a distance along the object's forward direction after turning it by the
    // stored rotation. The blend scales the displacement but not the rotation below.
    Engine::Vector3 delta = frame->rootMotionDeltaPositionQ.Rotate(transform->Forward()) *
                            frame->rootMotionDeltaPositionL * blend;
    transform->SetPosition(transform->Position() + delta);
    if (doRotate) transform->SetRotation(transform->Rotation() * frame->rootMotionDeltaRotation);
}

void GPUSkinningPlayer::UpdateEvents(GPUSkinningClip* playing, float playingTime, GPUSkinningClip* corssFadeClip) {
    UpdateClipEvent(playing, playingTime, m_PlayingEvents);
    if (corssFadeClip) UpdateClipEvent(corssFadeClip, lastPlayedTime, m_FadedEvents);
}

// Raises the events of the frames passed since the cursor's last position, in the order passed; the first update
// of a clip raises those of the frame it lands on.
void GPUSkinningPlayer::UpdateClipEvent(GPUSkinningClip* clip, float time, EventCursor& cursor) {
    if (!clip) return;
    bool once = clip->wrapMode == GPUSkinningWrapMode::Once;
    // A looping position stays unwrapped, so the difference from the last one shows direction and
    // whole loops. A clip that plays once is already held within its frames.
    double now = once ? static_cast<double>(OnceFrameIndex(*clip, time)) : FramePosition(*clip, time);
    int frames = GetTheLastFrameIndex_WrapMode_Once(*clip) + 1;
    if (cursor.clip != clip) {
        cursor = {clip, now};
        long long landed = once ? static_cast<long long>(now) : Wrap(now, frames);
        RaiseEvents(clip, landed, landed, true);
        return;
    }
    double passed = now - cursor.position;
    double from = cursor.position;
    // The cursor moves before any handler runs: a handler may start a clip or jump in time, which
    // resets the cursor, and a later write would undo that. It also moves when no handler is set,
    // so one added later gets no old events.
    cursor.position = now;
    if (passed == 0 || !onAnimEvent || clip->events.empty()) return;
    bool forward = passed > 0;
    if (once) {
        // The start frame was already raised and is left out: going from 3 to 6 raises 4, 5, 6,
        // and going from 6 back to 3 raises 5, 4, 3.
        long long a = static_cast<long long>(from), b = static_cast<long long>(now);
        if (forward)
            RaiseEvents(clip, a + 1, b, true);
        else
            RaiseEvents(clip, b, a - 1, false);
        return;
    }
    // A looping clip: at most one whole loop, from the frame after the last one, wrapping at the clip's end.
    long long count = static_cast<long long>(std::min(std::fabs(passed), static_cast<double>(frames)));
    long long last = Wrap(from, frames);
    if (forward) {
        // With 31 frames, going from position 29 to 33 passes four frames: the first range is
        // frame 30 alone, and the remaining three are 0 to 2.
        long long start = (last + 1) % frames;
        long long end = std::min(start + count - 1, static_cast<long long>(frames) - 1);
        RaiseEvents(clip, start, end, true);
        long long rest = count - (end - start + 1);
        if (rest > 0) RaiseEvents(clip, 0, rest - 1, true);
    } else {
        // The mirror case, from 33 back to 29 with 31 frames: the last frame is 2, so 1 and 0 are
        // raised first, then the remaining two as 30 and 29.
        long long start = (last - 1 + frames) % frames;
        long long end = std::max(start - count + 1, 0LL);
        RaiseEvents(clip, end, start, false);
        long long rest = count - (start - end + 1);
        if (rest > 0) RaiseEvents(clip, frames - rest, frames - 1, false);
    }
}

// Raises, frame by frame through [lo, hi] in the given direction, the first event of the clip's list on each
// frame that has one. The handler may change the clip's events: they are read again after each call.
void GPUSkinningPlayer::RaiseEvents(const GPUSkinningClip* clip, long long lo, long long hi, bool ascending) {
    long long next = ascending ? lo : hi;
    while (onAnimEvent && lo <= hi) {
        const GPUSkinningAnimEvent* best = nullptr;
        for (const GPUSkinningAnimEvent& e : clip->events) {
            long long f = e.frameIndex;
            // next moves past each frame already raised, so the loop ends even if the handler adds
            // events behind it.
            if (f < lo || f > hi || (ascending ? f < next : f > next)) continue;
            if (!best || (ascending ? f < best->frameIndex : f > best->frameIndex)) best = &e;
        }
        if (!best) return;
        // Frame and id are copied before the call, since a handler that changes the event list can
        // leave best dangling.
        long long frame = best->frameIndex;
        int id = best->eventId;
        next = ascending ? frame + 1 : frame - 1;
        onAnimEvent(*this, id);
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
        // Joints are matched by the bone's guid rather than by index or name, so an existing joint
        // and whatever hangs on it survive a reordered skeleton.
        auto it = std::find_if(existing.begin(), existing.end(),
                               [&](GPUSkinningPlayerJoint* j) { return j->BoneGUID() == bone.guid; });
        if (it != existing.end()) {
            GPUSkinningPlayerJoint* joint = *it;
            if (joint->BoneIndex() != index) joint->Init(index, bone.guid);
            joints.emplace_back(joint);
            // A joint taken over leaves the list, so no second bone can claim it, and what remains
            // at the end belongs to no exposed bone.
            existing.erase(it);
            continue;
        }
        auto object = Engine::SceneObject::Create(bone.name);
        object->GetTransform().SetParent(transform, false);
        object->GetTransform().SetLocalPosition(Engine::Vector3::Zero());
        object->GetTransform().SetLocalScale(Engine::Vector3::One());
        auto* joint = object->AddComponent<GPUSkinningPlayerJoint>();
        joint->Init(index, bone.guid);
        joints.emplace_back(joint);
    }
    // Outside play mode leftover joints stay in the scene.
    if (Engine::Application::IsPlaying()) DeleteInvalidJoints(existing);
}

void GPUSkinningPlayer::DeleteInvalidJoints(std::vector<GPUSkinningPlayerJoint*>& invalid) {
    for (GPUSkinningPlayerJoint* joint : invalid) {
        Engine::Transform& jt = joint->GetTransform();
        // Children are moved to the player's object first, so they outlive the joint. Each move
        // shortens the list, so index 0 is always the next child.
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
        // A joint whose object the game destroyed leaves the list.
        GPUSkinningPlayerJoint* joint = joints[i].Get();
        if (!joint || Engine::IsNull(joint->GetSceneObject())) {
            // The next joint slides into position i, so the index must not advance here.
            joints.erase(joints.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        int b = joint->BoneIndex();
        // A joint without a full matrix in this frame keeps its last pose and stays in the list.
        if (b >= 0 && static_cast<size_t>(b) < frame.matrices.size() && static_cast<size_t>(b) < bones.size()) {
            // The inverse takes the bind pose back out of the frame matrix, so that the image of
            // the zero point is the joint's local position.
            Engine::Matrix4x4 m = frame.matrices[static_cast<size_t>(b)] * bones[static_cast<size_t>(b)].BindposeInv();
            // DoRootMotion already moves the whole object, so the root bone's motion is removed
            // here; otherwise the joints would move twice.
            if (rootOn) m = frame.RootMotionInv(res->anim->rootBoneIndex) * m;
            Engine::Transform* t = joint->Transform();
            t->SetLocalPosition(m.MultiplyPoint3x4(Engine::Vector3::Zero()));
            Engine::Vector3 right = m.MultiplyVector(Engine::Vector3::Right()).Normalized();
            // The rotation is the shortest turn from the X axis to the bone's X direction; twist
            // around that direction is not carried over. For a direction of (0, 1, 0) the axis is
            // (0, 0, 1) and d is 0, a quarter turn about Z.
            Engine::Vector3 axis = Engine::Vector3::Cross(Engine::Vector3::Right(), right);
            float d = Engine::Vector3::Dot(Engine::Vector3::Right(), right);
            // For opposite directions both the axis and 1 + d approach zero and cannot be
            // normalized, so a fixed half turn about Y is used.
            Engine::Quaternion q = d < -0.999999f ? Engine::Quaternion{0, 1, 0, 0}
                                                  : Engine::Quaternion{axis.x, axis.y, axis.z, 1 + d}.Normalized();
            t->SetLocalRotation(q);
        }
        ++i;
    }
}
