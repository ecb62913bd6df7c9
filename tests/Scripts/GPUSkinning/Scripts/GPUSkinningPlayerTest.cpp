// The GPU-skinning player over a hand-driven frame clock: frame indices in float, end of a clip, events raised
// once, play/stop/resume, cross-fade blend, transitions, the speed multiplier, culling, and resources shared by
// two players and destroyed with the last; corrupt clips refused, odd steps and times kept inside the clip,
// every event passed between two updates, material slots switched in place, joints and the registry's camera
// held weakly, and culling modes acting under the player's own culling.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "Engine/Camera.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using Engine::SceneObject;

namespace {

// The object behind a camera reference, whether it is held weakly or plainly.
[[maybe_unused]] Engine::Camera* CameraOf(Engine::Camera* camera) { return camera; }
// Two overloads let the same assertion compile whether the registry's camera field is a plain
// pointer or an Engine::Ref. Just one of them matches the field's declared type, so the other
// would raise an unused-function warning without the attribute.
[[maybe_unused]] Engine::Camera* CameraOf(const Engine::Ref<Engine::Camera>& camera) { return camera.Get(); }

// Builds a clip whose data is consistent. Tests that need a broken clip change its fields
// afterwards, because length and fps size the frame list here.
GPUSkinningClip MakeClip(const std::string& name, float length, int fps, GPUSkinningWrapMode mode) {
    GPUSkinningClip c;
    c.name = name;
    c.length = length;
    c.fps = fps;
    c.wrapMode = mode;
    // The frame at time 0 is counted as well as the one at the end, hence the + 1: 1 s at 8 fps
    // gives 9 frames, indices 0 to 8.
    c.frames.resize(static_cast<size_t>(length * static_cast<float>(fps)) + 1);
    // Two matrices a frame, one for each of the two bones that MakeAnim sets up.
    for (auto& f : c.frames) f.matrices.assign(2, Engine::Matrix4x4::Identity());
    return c;
}

// Gives each test its own player, animation, mesh and material. The registry
// GPUSkinningPlayerMono::playerManager is static and outlives a test, so TearDown has to empty it
// by hand.
struct SkinningFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture capture;
    std::unique_ptr<Engine::Player> player;
    std::shared_ptr<GPUSkinningAnimation> anim;
    std::shared_ptr<Engine::Mesh> mesh;
    std::shared_ptr<Engine::Material> material;
    std::vector<uint8_t> raw;

    void SetUp() override {
        Norvane::RegisterUtilityTypes();
        player = std::make_unique<Engine::Player>(ZKTest::ManualPlayerConfig(dir));
        anim = MakeAnim("guid-1");
        mesh = std::make_shared<Engine::Mesh>("mesh");
        material = std::make_shared<Engine::Material>("skin");
        // Texture width 4 by height 2, at 8 bytes a pixel (four half floats): 64 bytes, matching
        // the size MakeAnim declares. Changing one means changing the other.
        raw.assign(4 * 2 * 8, 0x3C);
    }
    // The engine player goes first, while the registry still holds its shared resources. Items or
    // a camera left in the static registry would be seen by the next test.
    void TearDown() override {
        player.reset();
        GPUSkinningPlayerMono::playerManager.items.clear();
        GPUSkinningPlayerMono::playerManager.camera = nullptr;
    }
    // The guid decides which players share resources, so a test that needs a fresh set-up passes
    // or assigns a new one. Clip order matters too: tests address "once", "loop" and "after" as 0,
    // 1 and 2, and 0 is the clip that plays by default.
    static std::shared_ptr<GPUSkinningAnimation> MakeAnim(const std::string& guid) {
        auto a = std::make_shared<GPUSkinningAnimation>("anim");
        a->guid = guid;
        a->bones.resize(2);
        a->bones[0].name = "Root";
        a->bones[1].name = "Hand";
        a->bones[1].parentBoneIndex = 0;
        // Only this bone is exposed, so a player made from this animation has exactly one joint.
        a->bones[1].isExposed = true;
        a->bones[1].guid = "hand-guid";
        a->textureWidth = 4;
        a->textureHeight = 2;
        a->clips.push_back(MakeClip("once", 1.0f, 8, GPUSkinningWrapMode::Once));
        a->clips.push_back(MakeClip("loop", 1.0f, 16, GPUSkinningWrapMode::Loop));
        a->clips.push_back(MakeClip("after", 0.5f, 8, GPUSkinningWrapMode::Once));
        return a;
    }
    // Init sets up the shared resources and starts the default clip, so changes to the animation
    // that must be seen at set-up have to be made before this call. The returned pointer stays
    // usable until the object is destroyed and the frame that frees it has run.
    GPUSkinningPlayerMono* Spawn(const std::string& name, GPUSkinningAnimation* animation = nullptr) {
        auto o = SceneObject::Create(name);
        auto* mono = o->AddComponent<GPUSkinningPlayerMono>();
        mono->Init(animation ? animation : anim.get(), mesh.get(), material.get(), raw);
        return mono;
    }
    // Runs exactly one game frame. The first frame after a clip starts shows time 0, so n steps
    // advance the clip by n - 1 steps of time.
    void Step(double seconds) { player->RunFrame(seconds); }
    // The frame index the player last sent to the renderer; -1000 when it sent none.
    static float FrameSent(const GPUSkinningPlayer* p) {
        // The vector is empty until frame data has been written to the block, and its x component
        // carries the frame index. The fallback of -1000 lies outside every clip used here, so it
        // can't pass for a real frame.
        auto v = p->PropertyBlock().GetVector(
            GPUSkinningPlayerResources::shaderPorpID_GPUSkinning_FrameIndex_PixelSegmentation());
        return v ? v->x : -1000.0f;
    }
    // The resources of the first registered guid; at(0) throws if no player has been spawned.
    static GPUSkinningPlayerResources* res() { return GPUSkinningPlayerMono::playerManager.items.at(0).get(); }
    // A main camera at the origin looking along +Z.
    Engine::Camera* MainCamera(const std::string& name = "Main Camera") {
        auto o = SceneObject::Create(name);
        // The tag is what makes this the main camera. The object's name plays no part, which is
        // why a test can call its replacement "Second Camera".
        o->SetTag("MainCamera");
        return o->AddComponent<Engine::Camera>();
    }
};

}  // namespace

// Checks the static index functions directly, without an engine player.
TEST(GPUSkinningFrameMaths, FloatFrameIndices) {
    GPUSkinningClip fifth = MakeClip("c", 0.2f, 25, GPUSkinningWrapMode::Once);
    EXPECT_EQ(GPUSkinningPlayer::GetTheLastFrameIndex_WrapMode_Once(fifth), 5);  // 6 if computed in double
    GPUSkinningClip second = MakeClip("s", 1.0f, 30, GPUSkinningWrapMode::Loop);
    EXPECT_EQ(GPUSkinningPlayer::GetTheLastFrameIndex_WrapMode_Once(second), 30);
    struct Case {
        float t;
        int index;
    } loop[] = {{0, 0}, {0.5f, 15}, {1.0f, 30}, {1.02f, 0}, {1.0333f, 0}, {1.5f, 14}};
    // One lap is 31 frames, the last index 30 plus one. 1.5 s is frame 45, and 45 - 31 = 14; 1.02
    // s is 30.6, which counts as frame 31 and so wraps to 0.
    for (const Case& c : loop) EXPECT_EQ(GPUSkinningPlayer::GetFrameIndex_WrapMode_Loop(second, c.t), c.index) << c.t;
    // Inside the clip whatever the time or the data: a negative time wraps, NaN lands on 0, no division by 0.
    struct Odd {
        float t;
        int index;
    } odd[] = {{-1.0f / 30, 30}, {-0.5f, 16}, {std::nanf(""), 0}, {INFINITY, 0}};
    // Negative times count back from the end of the lap: -0.5 s is frame -15, and -15 + 31 = 16.
    for (const Odd& c : odd) EXPECT_EQ(GPUSkinningPlayer::GetFrameIndex_WrapMode_Loop(second, c.t), c.index) << c.t;
    // Multiplied by 30 fps these times are far beyond the range of int, and float can no longer
    // tell neighbouring frames apart. No exact index is meaningful, so only the range is checked.
    for (float t : {1e30f, -1e30f, 3e9f}) {
        int index = GPUSkinningPlayer::GetFrameIndex_WrapMode_Loop(second, t);
        EXPECT_TRUE(index >= 0 && index <= 30) << t << " gives " << index;
    }
    GPUSkinningClip backwards = MakeClip("b", 1.0f, 30, GPUSkinningWrapMode::Loop);
    // Set after MakeClip because a negative rate there would make the frame count negative, and
    // converting that to size_t is undefined.
    backwards.fps = -1;
    EXPECT_EQ(GPUSkinningPlayer::GetFrameIndex_WrapMode_Loop(backwards, 0.5f), 0);
    EXPECT_EQ(GPUSkinningPlayer::GetTheLastFrameIndex_WrapMode_Once(backwards), 0);
}

TEST_F(SkinningFixture, EndOfAClipAndOneFrameClips) {
    GPUSkinningPlayerMono* mono = Spawn("p");
    GPUSkinningPlayer* p = mono->Player();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PlayingClipName(), std::optional<std::string>("once"));
    p->SetNormalizedTime(1);
    EXPECT_EQ(p->GetFrameIndex(), 8);
    EXPECT_TRUE(p->IsTimeAtTheEndOfLoop());
    p->SetNormalizedTime(0.5f);
    EXPECT_EQ(p->GetFrameIndex(), 4);
    EXPECT_FALSE(p->IsTimeAtTheEndOfLoop());
    // Setting and reading are not inverse. Setting 0.5 lands on frame 4 of 8, but reading divides
    // by 1 s * 8 fps - 1 = 7, so 0.5 comes back as about 0.571.
    EXPECT_FLOAT_EQ(p->NormalizedTime(), 4.0f / 7.0f);

    // 0.125 s at 8 fps is a single frame, which would make the divisor used for reading 1 - 1 = 0.
    // The clip is added after Spawn and is still found by name.
    anim->clips.push_back(MakeClip("single", 0.125f, 8, GPUSkinningWrapMode::Once));
    p->Play("single");
    EXPECT_EQ(p->NormalizedTime(), 0.0f);  // one frame: no division by zero
    p->SetNormalizedTime(1);
    EXPECT_EQ(p->NormalizedTime(), 0.0f);
}

TEST_F(SkinningFixture, EventsAreRaisedOncePerArrival) {
    // Each entry is a frame index and an event id. Frame 2 has two entries, and only the first of
    // them, 7, is expected.
    anim->clips[0].events = {{2, 7}, {2, 8}, {5, 9}};
    GPUSkinningPlayer* p = Spawn("p")->Player();
    std::vector<int> raised;
    p->onAnimEvent = [&](GPUSkinningPlayer&, int id) { raised.push_back(id); };
    // Each step is one frame at 8 fps, so the ninth reaches the last frame, 8. The five left over
    // rest there and must not raise anything again.
    for (int i = 0; i < 14; ++i) Step(0.125);
    EXPECT_EQ(raised, (std::vector<int>{7, 9}));
    EXPECT_EQ(p->GetFrameIndex(), 8);
    EXPECT_TRUE(p->IsTimeAtTheEndOfLoop());
    // The frame sent to the renderer.
    EXPECT_EQ(p->PropertyBlock().GetVector(
                  GPUSkinningPlayerResources::shaderPorpID_GPUSkinning_FrameIndex_PixelSegmentation())->x, 8.0f);
}

TEST_F(SkinningFixture, PlayStopResumeAndTransitions) {
    GPUSkinningPlayer* p = Spawn("p")->Player();
    for (int i = 0; i < 4; ++i) Step(0.125);
    float before = p->GetCurrentTime();
    EXPECT_GT(before, 0.0f);
    p->Play("once");  // already playing: nothing changes
    EXPECT_EQ(p->GetCurrentTime(), before);
    p->Stop();
    Step(0.125);
    // A stopped player keeps its time while frames go on running.
    EXPECT_EQ(p->GetCurrentTime(), before);
    p->Play("once");  // stopped: restarts
    EXPECT_EQ(p->GetCurrentTime(), 0.0f);
    EXPECT_TRUE(p->IsPlaying());
    // An unknown name and an index past the last clip are both ignored, and the current clip plays
    // on.
    p->Play("unknown");
    p->Play(99);
    EXPECT_EQ(p->PlayingClipName(), std::optional<std::string>("once"));

    EXPECT_TRUE(p->AddAniTransition("once", "after"));
    // "once" already has a follower, so a second one is refused and the first is kept.
    EXPECT_FALSE(p->AddAniTransition("once", "loop"));
    EXPECT_EQ(p->GetNextAni("once"), std::optional<std::string>("after"));
    // After the restart "once" needs nine steps to reach its end at 1 s. Twelve leave room for the
    // switch to "after", which has no follower of its own and so remains the playing clip.
    for (int i = 0; i < 12; ++i) Step(0.125);
    EXPECT_EQ(p->PlayingClipName(), std::optional<std::string>("after"));
}

TEST_F(SkinningFixture, SpeedMultiplierAppliesOnlyToMarkedClips) {
    GPUSkinningPlayer* p = Spawn("p")->Player();
    p->ChangeSpeedMultiplier(2);
    for (int i = 0; i < 3; ++i) Step(0.125);  // the first step after Play starts from 0
    // Three steps give times 0, 0.125 and 0.25: the multiplier of 2 is ignored because the clip
    // isn't marked yet. Once it is marked, the same three steps reach 0.5.
    EXPECT_FLOAT_EQ(p->GetCurrentTime(), 0.25f);
    p->SetAniHasSpeedMultiplier("once");
    // Play on a clip that is already playing changes nothing, so without this Stop the time would
    // not go back to 0.
    p->Stop();
    p->Play("once");
    for (int i = 0; i < 3; ++i) Step(0.125);
    EXPECT_FLOAT_EQ(p->GetCurrentTime(), 0.5f);
}

TEST_F(SkinningFixture, CrossFadeBlendGrowsLinearly) {
    GPUSkinningPlayer* p = Spawn("p")->Player();
    Step(0.0625);
    p->CrossFade("loop", 0.25f);
    int blendId = GPUSkinningPlayerResources::shaderPropID_GPUSkinning_FrameIndex_PixelSegmentation_Blend_CrossFade();
    std::vector<float> factors;
    // The fade lasts 0.25 s and each step is a quarter of it. The first step shows factor 0, so
    // these four give 0 to 0.75 and the two after the loop finish the fade. The steps are powers
    // of two, so exact comparison of floats holds.
    for (int i = 0; i < 4; ++i) {
        Step(0.0625);
        factors.push_back(p->PropertyBlock().GetVector(blendId)->z);
        EXPECT_EQ(p->GetCurrentMaterialState(), GPUSkinningPlayerResources::MaterialState::RootOff_BlendOn_CrossFadeRootOff);
    }
    EXPECT_EQ(factors, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    Step(0.0625);
    Step(0.0625);
    EXPECT_EQ(p->GetCurrentMaterialState(), GPUSkinningPlayerResources::MaterialState::RootOff_BlendOff);
}

TEST_F(SkinningFixture, CullingSkipsFrameDataAndJointsButNotRootMotion) {
    // Root motion needs both this flag on the clip and the player's own switch, set further down.
    anim->clips[0].rootMotionEnabled = true;
    for (auto& f : anim->clips[0].frames) f.rootMotionDeltaPositionL = 1;
    GPUSkinningPlayerMono* mono = Spawn("p");
    GPUSkinningPlayer* p = mono->Player();
    p->SetRootMotionEnabled(true);
    p->SetCullingMode(GPUSKinningCullingMode::CullUpdateTransforms);
    // No camera exists in this test, so visibility is set by hand.
    p->SetVisible(false);
    ASSERT_EQ(p->Joints().size(), 1u);
    EXPECT_EQ(p->Joints()[0]->GetSceneObject()->Name(), "Hand");
    Step(0.125);
    Step(0.125);
    EXPECT_FALSE(p->PropertyBlock().GetVector(
        GPUSkinningPlayerResources::shaderPorpID_GPUSkinning_FrameIndex_PixelSegmentation()));
    float z = mono->GetTransform().Position().z;
    EXPECT_GT(z, 0.0f);  // root motion along forward
    // The stricter mode stops root motion as well, so the position must stay where the last step
    // left it.
    p->SetCullingMode(GPUSKinningCullingMode::CullCompletely);
    Step(0.125);
    EXPECT_EQ(mono->GetTransform().Position().z, z);
    // The culling group makes it visible again.
    auto* res = GPUSkinningPlayerMono::playerManager.items.at(0).get();
    // Raises by hand the event for bounding sphere 0, which belongs to the only player.
    res->cullingGroup->Fire({0, true, false, 0, 0});
    EXPECT_TRUE(p->Visible());
}

TEST_F(SkinningFixture, ResourcesAreSharedByGuidAndDestroyedWithTheLastPlayer) {
    // Replaces the full matrices of frame 0 with the compact form: a list of matrices and, beside
    // it, the bone each belongs to. It must happen before the first Spawn, which expands them.
    anim->clips[0].frames[0].matrices.clear();
    anim->clips[0].frames[0].smallMatrices = {Engine::Matrix4x4::Translate({1, 0, 0})};
    anim->clips[0].frames[0].smallMatricesIndex = {1};
    GPUSkinningPlayerMono* a = Spawn("a");
    GPUSkinningPlayerMono* b = Spawn("b");
    auto& manager = GPUSkinningPlayerMono::playerManager;
    ASSERT_EQ(manager.items.size(), 1u);
    GPUSkinningPlayerResources* res = manager.items[0].get();
    EXPECT_EQ(res->players.size(), 2u);
    EXPECT_EQ(res->cullingGroup->BoundingSphereCount(), 2);
    ASSERT_EQ(res->mtrls.size(), 6u);
    // The variants follow the order of the keywords table, and each has its own keyword and no
    // other.
    for (int i = 0; i < 6; ++i) {
        const auto& keywords = res->mtrls[static_cast<size_t>(i)].material->Keywords();
        EXPECT_EQ(keywords, (std::set<std::string>{GPUSkinningPlayerResources::keywords[i]}));
        EXPECT_TRUE(res->mtrls[static_cast<size_t>(i)].material->EnableInstancing());
    }
    EXPECT_EQ(res->texture->Format(), Engine::TextureFormat::RGBAHalf);
    EXPECT_FALSE(res->texture->IsReadable());
    EXPECT_EQ(res->texture->UploadedData(), raw);
    // Small matrices expanded once: the unlisted bone stays zero.
    const auto& m = anim->clips[0].frames[0].matrices;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], Engine::Matrix4x4::Zero());
    EXPECT_EQ(m[1], Engine::Matrix4x4::Translate({1, 0, 0}));

    // These references don't keep their objects alive: they read null once the object is
    // destroyed, which is how the end of the test sees the shared resources go.
    Engine::Ref<Engine::Texture2D> texture(res->texture);
    Engine::Ref<Engine::Material> variant(res->mtrls[0].material);
    Engine::Object::Destroy(a->GetSceneObject());
    // Destroy takes effect at the end of a frame, so the registry can be checked only after a
    // step.
    Step(0.125);
    ASSERT_EQ(manager.items.size(), 1u);
    EXPECT_EQ(manager.items[0]->players, (std::vector<GPUSkinningPlayerMono*>{b}));
    EXPECT_NE(texture.Get(), nullptr);
    Engine::Object::Destroy(b->GetSceneObject());
    Step(0.125);
    EXPECT_TRUE(manager.items.empty());
    EXPECT_EQ(texture.Get(), nullptr);
    EXPECT_EQ(variant.Get(), nullptr);
}

TEST_F(SkinningFixture, DefaultClipIndexIsClampedAndLodBands) {
    auto o = SceneObject::Create("p");
    auto* mono = o->AddComponent<GPUSkinningPlayerMono>();
    // Init starts the default clip, so the index has to be set before it; that is why Spawn isn't
    // used here. 7 is clamped to the last clip, 2, and -3 to 0.
    mono->defaultPlayingClipIndex = 7;
    mono->Init(anim.get(), mesh.get(), material.get(), raw);
    EXPECT_EQ(mono->Player()->PlayingClipName(), std::optional<std::string>("after"));
    auto o2 = SceneObject::Create("q");
    auto* mono2 = o2->AddComponent<GPUSkinningPlayerMono>();
    mono2->defaultPlayingClipIndex = -3;
    mono2->Init(anim.get(), mesh.get(), material.get(), raw);
    EXPECT_EQ(mono2->Player()->PlayingClipName(), std::optional<std::string>("once"));

    auto lod1 = std::make_shared<Engine::Mesh>("lod1");
    auto lod2 = std::make_shared<Engine::Mesh>("lod2");
    anim->lodMeshes = {Engine::Ref<Engine::Mesh>(lod1), Engine::Ref<Engine::Mesh>(lod2)};
    auto* res = GPUSkinningPlayerMono::playerManager.items.at(0).get();
    // Distance index 0 stands for the player's own mesh and index n for lodMeshes[n - 1]. 3 is
    // past the two meshes in the list, so the last one is used.
    res->SetLODMeshByDistanceIndex(3, mono);
    EXPECT_EQ(o->GetComponent<Engine::MeshFilter>()->SharedMesh(), lod2.get());
    res->SetLODMeshByDistanceIndex(0, mono);
    EXPECT_EQ(o->GetComponent<Engine::MeshFilter>()->SharedMesh(), mesh.get());
}

TEST_F(SkinningFixture, CorruptClipsAreRefusedWhenTheAnimationIsSetUp) {
    struct Case {
        const char* what;
        float length;
        int fps;
        // Held as int so that a value outside the enum, such as 7, can be carried to the cast
        // below.
        int wrapMode;
    } cases[] = {
        {"-1 frames a second", 1, -1, 1},   {"0 frames a second", 1, 0, 0},
        {"a negative length", -1, 30, 1},   {"a NaN length", std::nanf(""), 30, 0},
        {"an endless length", INFINITY, 30, 1}, {"more frames than float counts", 1e6f, 30, 1},
        {"an unknown wrap mode", 1, 30, 7},
    };
    // The clip made corrupt is "loop", not the default one, so a single bad clip anywhere refuses
    // the whole animation. The long one would have 3e7 frames, while float counts whole numbers
    // without gaps only up to 2^24, about 1.68e7.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture.Clear();
        anim->guid = std::string("corrupt ") + c.what;
        anim->clips[1].length = c.length;
        anim->clips[1].fps = c.fps;
        anim->clips[1].wrapMode = static_cast<GPUSkinningWrapMode>(c.wrapMode);
        GPUSkinningPlayerMono* mono = Spawn("p");
        EXPECT_EQ(mono->Player(), nullptr);  // it plays nothing
        EXPECT_TRUE(capture.Contains(Engine::LogType::Error, "\"loop\"")) << ::testing::PrintToString(capture.Messages(Engine::LogType::Error));
        // The component is still updated each frame although it has no player, and must cope with
        // that.
        Step(0.125);
        Step(0.125);
        Engine::Object::Destroy(mono->GetSceneObject());
        Step(0.125);
    }
    EXPECT_TRUE(GPUSkinningPlayerMono::playerManager.items.empty());
}

TEST_F(SkinningFixture, ANonFiniteOrHugeStepLeavesTheSharedClockAlone) {
    // Without this mark the multiplier would be ignored and the odd speeds would never reach the
    // step.
    anim->clips[1].hasSpeedMultiplier = true;
    for (float speed : {std::nanf(""), INFINITY, -INFINITY, 1e10f, -1e10f}) {
        SCOPED_TRACE(speed);
        capture.Clear();
        // A new guid gives each speed its own resources, and so its own shared clock, untouched by
        // the round before.
        anim->guid = "speed " + std::to_string(speed);
        GPUSkinningPlayerMono* monoA = Spawn("a");
        GPUSkinningPlayerMono* monoB = Spawn("b");
        GPUSkinningPlayer* a = monoA->Player();
        GPUSkinningPlayer* b = monoB->Player();
        a->Play("loop");
        b->Play("loop");
        Step(1.0 / 16);
        a->ChangeSpeedMultiplier(speed);  // a is updated first: its step would move the clock both share
        Step(1.0 / 16);
        a->ChangeSpeedMultiplier(1);
        // Only the non-finite steps have to be reported. The large finite ones are 1e10 / 16 =
        // 6.25e8 s, where floats lie 64 s apart: added to the clock, they would swallow every
        // later step of 1/16 s and b would freeze.
        if (!std::isfinite(speed)) {
            EXPECT_TRUE(capture.Contains(Engine::LogType::Warning, "step"));
        }
        std::set<float> sent;
        for (int i = 0; i < 8; ++i) {
            Step(1.0 / 16);
            float frame = FrameSent(b);
            EXPECT_GE(frame, 0.0f);
            EXPECT_LE(frame, 16.0f);
            sent.insert(frame);
        }
        // Eight steps at 16 fps are one frame each, so a clock that runs shows about eight
        // different frames; the bound allows for one repeat.
        EXPECT_GE(sent.size(), 7u);  // b goes on playing
        Engine::Object::Destroy(monoA->GetSceneObject());
        Engine::Object::Destroy(monoB->GetSceneObject());
        Step(1.0 / 16);
    }
}

TEST_F(SkinningFixture, ANaNTimeLandsOnFrameZero) {
    GPUSkinningPlayer* p = Spawn("p")->Player();
    // Moves off frame 0 first, so that the 0 expected below comes from the NaN and not from the
    // start of the clip.
    p->SetNormalizedTime(0.5f);
    p->SetNormalizedTime(std::nanf(""));
    EXPECT_EQ(p->GetFrameIndex(), 0);
    // Lets the clip take a time offset of its own, which SetTimeDiff then sets.
    anim->clips[1].individualDifferenceEnabled = true;
    p->Play("loop");
    p->SetTimeDiff(std::nanf(""));
    EXPECT_EQ(p->GetFrameIndex(), 0);
    Step(0.125);
    EXPECT_EQ(FrameSent(p), 0.0f);
}

TEST_F(SkinningFixture, PlayingBackwardsStaysInsideTheClip) {
    anim->clips[0].hasSpeedMultiplier = true;
    anim->clips[1].hasSpeedMultiplier = true;
    GPUSkinningPlayer* p = Spawn("p")->Player();
    p->ChangeSpeedMultiplier(-1);
    p->Play("loop");  // 17 frames: 0 ... 16
    std::vector<float> sent;
    for (int i = 0; i < 20; ++i) {
        Step(1.0 / 16);
        sent.push_back(FrameSent(p));
        EXPECT_GE(p->NormalizedTime(), 0.0f);
    }
    // The shared clock runs back one frame a step: the frames wrap past 0 to the end of the clip.
    std::vector<float> expected;
    // Step 0 shows frame 0, step 1 gives (17 - 1) % 17 = 16, and step 17 is back on 0, so twenty
    // steps cross the start of the clip twice.
    for (int i = 0; i < 20; ++i) expected.push_back(static_cast<float>((17 - i % 17) % 17));
    EXPECT_EQ(sent, expected);
    // A clip that plays once stays on its first frame.
    p->Play("once");
    for (int i = 0; i < 6; ++i) {
        Step(0.125);
        EXPECT_EQ(FrameSent(p), 0.0f);
        EXPECT_EQ(p->GetFrameIndex(), 0);
    }
}

TEST_F(SkinningFixture, EveryEventPassedSinceTheLastUpdateIsRaisedInOrder) {
    player->GetTime().maximumDeltaTime = 2;  // the slow phone's long frames are not cut
    struct Case {
        const char* what;
        float length;
        int fps;
        GPUSkinningWrapMode mode;
        std::vector<GPUSkinningAnimEvent> events;
        double step;
        int updates;
        std::vector<int> raised;
    };
    std::vector<Case> cases;
    {
        // A 64 fps clip at 32 game frames a second: every one of its 65 frames carries an event.
        Case c{"64 fps at 32 frames a second", 1, 64, GPUSkinningWrapMode::Once, {}, 1.0 / 32, 40, {}};
        // Two frames pass in each update, so the odd frames are never landed on. Their events are
        // raised only if the player looks at the frames between two updates.
        for (int f = 0; f <= 64; ++f) {
            c.events.push_back({f, f});
            c.raised.push_back(f);
        }
        cases.push_back(c);
    }
    // 0.45 s steps over a 10 fps clip: frames 0, 5, 9, 10 are landed on; 2, 3, 4 and 7 are passed.
    cases.push_back({"0.45 s steps at 10 fps", 1, 10, GPUSkinningWrapMode::Once, {{7, 7}, {3, 3}, {2, 2}, {4, 4}}, 0.45, 6,
                     {2, 3, 4, 7}});
    // Half-second steps over a looping 8 fps clip (9 frames): 0, 4, 8, 3, 7, 2, ...; the passes 8 -> 3 and
    // 7 -> 2 cross the loop's end.
    cases.push_back({"across a loop's end", 1, 8, GPUSkinningWrapMode::Loop, {{8, 80}, {1, 10}}, 0.5, 6,
                     {10, 80, 10, 80, 10}});
    // A step longer than the whole loop passes every frame once.
    cases.push_back({"a step past a whole loop", 1, 8, GPUSkinningWrapMode::Loop, {{6, 60}, {2, 20}}, 1.25, 2,
                     {20, 60}});
    // Two events on one frame: the first in the clip's list is the one raised.
    cases.push_back({"two on one frame", 1, 8, GPUSkinningWrapMode::Once, {{3, 1}, {3, 2}, {5, 3}}, 0.25, 8, {1, 3}});
    // In the loop-end case, the pass from 8 to 3 covers frames 0 to 3 and raises 10, and the pass
    // from 7 to 2 covers 8, 0, 1 and 2 and raises 80, then 10. Events come in the order the frames
    // are passed, not in list order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        anim->clips.push_back(MakeClip(c.what, c.length, c.fps, c.mode));
        anim->clips.back().events = c.events;
        anim->guid = c.what;
        GPUSkinningPlayer* p = Spawn("p")->Player();
        std::vector<int> raised;
        p->onAnimEvent = [&](GPUSkinningPlayer&, int id) { raised.push_back(id); };
        p->Play(c.what);
        for (int i = 0; i < c.updates; ++i) Step(c.step);
        EXPECT_EQ(raised, c.raised);
        // The callback refers to the local list, which ends with this round, while the object
        // lives on until the next step has freed it.
        p->onAnimEvent = nullptr;
        Engine::Object::Destroy(GPUSkinningPlayerMono::playerManager.items.back()->players.back()->GetSceneObject());
        // The object is freed at the end of this frame. The clip it plays is removed from the
        // animation only after that.
        Step(0.125);
        anim->clips.pop_back();
    }
}

TEST_F(SkinningFixture, ACrossFadeSwitchesMaterialsInPlace) {
    GPUSkinningPlayerMono* mono = Spawn("p");
    GPUSkinningPlayer* p = mono->Player();
    auto* renderer = mono->GetSceneObject()->GetComponent<Engine::MeshRenderer>();
    Step(0.0625);
    // The address of the list's storage. If it is unchanged after each step, the material was
    // written into the existing slot.
    const Engine::Ref<Engine::Material>* slots = renderer->SharedMaterials().data();
    std::set<Engine::Material*> shown{renderer->SharedMaterial()};
    p->CrossFade("loop", 0.125f);
    // The fade takes two steps of 0.0625 s, so five cover its start, its end and the return to the
    // plain material.
    for (int i = 0; i < 5; ++i) {
        Step(0.0625);
        shown.insert(renderer->SharedMaterial());
        EXPECT_EQ(renderer->SharedMaterials().data(), slots);  // the list was written, not replaced
    }
    // Without the fade, with it, and without it again.
    EXPECT_EQ(shown, (std::set<Engine::Material*>{res()->mtrls[3].material.get(), res()->mtrls[5].material.get()}));
    EXPECT_EQ(renderer->SharedMaterial(), p->GetCurrentMaterial()->material.get());
}

TEST_F(SkinningFixture, JointsOfDestroyedObjectsAreDropped) {
    GPUSkinningPlayer* p = Spawn("p")->Player();
    ASSERT_EQ(p->Joints().size(), 1u);
    Engine::Object::Destroy(p->Joints()[0]->GetSceneObject());
    Step(0.125);  // freed at the end of this frame
    std::vector<std::shared_ptr<SceneObject>> strangers;
    // New objects may be given the memory the joint's object has just left. A player still writing
    // through an old pointer would then move one of them, which the position check at the end
    // would show.
    for (int i = 0; i < 8; ++i) strangers.push_back(SceneObject::Create("stranger"));
    for (int i = 0; i < 4; ++i) Step(0.125);
    EXPECT_TRUE(p->Joints().empty());
    for (auto& o : strangers) EXPECT_EQ(o->GetTransform().LocalPosition(), Engine::Vector3::Zero());
}

TEST_F(SkinningFixture, TheRegistryForgetsADestroyedMainCamera) {
    Engine::Camera* first = MainCamera();
    Spawn("a");
    ASSERT_EQ(CameraOf(GPUSkinningPlayerMono::playerManager.camera), first);
    Engine::Object::Destroy(first->GetSceneObject());
    Step(0.125);  // the camera is freed at the end of this frame
    Engine::Camera* second = MainCamera("Second Camera");
    auto other = MakeAnim("guid-2");
    // The second guid forces a new set of resources, and setting it up makes the registry look for
    // a main camera again.
    Spawn("b", other.get());
    auto& items = GPUSkinningPlayerMono::playerManager.items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(CameraOf(GPUSkinningPlayerMono::playerManager.camera), second);
    EXPECT_EQ(CameraOf(items[1]->cullingGroup->targetCamera), second);
    // The first item was set up while the old camera existed, so these frames also run it after
    // that camera is gone.
    Step(0.125);
    Step(0.125);
}

TEST_F(SkinningFixture, CullingModesActInARunningGame) {
    auto lod = std::make_shared<Engine::Mesh>("lod");
    // One distance makes two bands: at 10 the player is within 15 and keeps its own mesh, at 30 it
    // is beyond and shows lodMeshes[0].
    anim->lodDistances = {15};
    anim->lodMeshes = {Engine::Ref<Engine::Mesh>(lod)};
    anim->sphereRadius = 1;
    // Made before Spawn, which is when the registry picks up its camera.
    MainCamera();
    GPUSkinningPlayerMono* mono = Spawn("p");
    GPUSkinningPlayer* p = mono->Player();
    p->SetCullingMode(GPUSKinningCullingMode::CullUpdateTransforms);
    p->Play("loop");
    auto* filter = mono->GetSceneObject()->GetComponent<Engine::MeshFilter>();
    Engine::Transform& t = mono->GetTransform();
    // Runs several frames after a move, so that the new visibility and distance band have reached
    // the player before they are checked.
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) Step(1.0 / 16);
    };
    t.SetPosition({0, 0, 10});  // ahead of the camera, in band 0
    run(4);
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(filter->SharedMesh(), mesh.get());
    float before = FrameSent(p);
    EXPECT_GE(before, 0.0f);
    t.SetPosition({0, 0, -10});  // behind it
    run(4);
    EXPECT_FALSE(p->Visible());
    // Read after the player has gone out of view. Four more frames would change it if frame data
    // were still sent, as the loop has 17 frames and can't have come round.
    float hidden = FrameSent(p);
    run(4);
    EXPECT_EQ(FrameSent(p), hidden);  // no frame data while out of view
    t.SetPosition({0, 0, 30});  // ahead again, in band 1
    run(4);
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(filter->SharedMesh(), lod.get());
    // The whole test runs 16 steps, fewer than the 17 frames of the loop, so a frame sent after
    // the return can't equal the hidden one by wrapping.
    EXPECT_NE(FrameSent(p), hidden);
}
