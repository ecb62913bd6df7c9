// The GPU-skinning player over a hand-driven frame clock: frame indices in float, end of a clip, events raised
// once, play/stop/resume, cross-fade blend, transitions, the speed multiplier, culling, and resources shared by
// two players and destroyed with the last.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/Player.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "Scripts/GPUSkinning/Scripts/GPUSkinningPlayerMono.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using Engine::SceneObject;

namespace {

// Drives the skinning player through whole engine frames and checks what it plays, draws and
// frees. MakeClip builds clips of length * fps + 1 frames with two identity matrices each, one per
// fixture bone. SetUp starts the engine player and fills one animation; Spawn attaches a component
// to a new scene object, and Init starts its default clip; Step then runs one frame of the given
// length. Components whose animation has the same guid share an entry in the static playerManager,
// so TearDown empties it. GPUSkinningFrameMaths needs no engine and calls static functions
// directly.
GPUSkinningClip MakeClip(const std::string& name, float length, int fps, GPUSkinningWrapMode mode) {
    GPUSkinningClip c;
    c.name = name;
    c.length = length;
    c.fps = fps;
    c.wrapMode = mode;
    c.frames.resize(static_cast<size_t>(length * static_cast<float>(fps)) + 1);
    for (auto& f : c.frames) f.matrices.assign(2, Engine::Matrix4x4::Identity());
    return c;
}

struct SkinningFixture : ::testing::Test {
    ZKTest::TempDir dir;
    std::unique_ptr<Engine::Player> player;
    std::shared_ptr<GPUSkinningAnimation> anim;
    std::shared_ptr<Engine::Mesh> mesh;
    std::shared_ptr<Engine::Material> material;
    std::vector<uint8_t> raw;

    // The clip rates fit the steps used by the tests: at 8 fps a step of 0.125 s is exactly one
    // frame. Both numbers are exact in float, so several tests can compare times for equality.
    void SetUp() override {
        Norvane::RegisterUtilityTypes();
        player = std::make_unique<Engine::Player>(ZKTest::ManualPlayerConfig(dir));
        anim = std::make_shared<GPUSkinningAnimation>("anim");
        anim->guid = "guid-1";
        anim->bones.resize(2);
        anim->bones[0].name = "Root";
        anim->bones[1].name = "Hand";
        anim->bones[1].parentBoneIndex = 0;
        anim->bones[1].isExposed = true;
        anim->bones[1].guid = "hand-guid";
        anim->textureWidth = 4;
        anim->textureHeight = 2;
        anim->clips.push_back(MakeClip("once", 1.0f, 8, GPUSkinningWrapMode::Once));
        anim->clips.push_back(MakeClip("loop", 1.0f, 16, GPUSkinningWrapMode::Loop));
        anim->clips.push_back(MakeClip("after", 0.5f, 8, GPUSkinningWrapMode::Once));
        mesh = std::make_shared<Engine::Mesh>("mesh");
        material = std::make_shared<Engine::Material>("skin");
        // Four by two texels of 8 bytes each, since RGBAHalf holds four 16-bit channels: 64 bytes
        // in all.
        raw.assign(4 * 2 * 8, 0x3C);
    }
    // playerManager is static and SetUp gives each animation the guid "guid-1", so an entry left
    // here would match the players of the next test. The engine player goes first, and the manager
    // is cleared after it.
    void TearDown() override {
        player.reset();
        GPUSkinningPlayerMono::playerManager.items.clear();
        GPUSkinningPlayerMono::playerManager.camera = nullptr;
    }
    // Init receives plain pointers; the fixture's shared pointers keep the animation, mesh and
    // material alive while the component uses them. On return the default clip, "once", is already
    // playing.
    GPUSkinningPlayerMono* Spawn(const std::string& name) {
        auto o = SceneObject::Create(name);
        auto* mono = o->AddComponent<GPUSkinningPlayerMono>();
        mono->Init(anim.get(), mesh.get(), material.get(), raw);
        return mono;
    }
    void Step(double seconds) { player->RunFrame(seconds); }
};

}  // namespace

TEST(GPUSkinningFrameMaths, FloatFrameIndices) {
    GPUSkinningClip fifth = MakeClip("c", 0.2f, 25, GPUSkinningWrapMode::Once);
    EXPECT_EQ(GPUSkinningPlayer::GetTheLastFrameIndex_WrapMode_Once(fifth), 5);  // 6 if computed in double
    GPUSkinningClip second = MakeClip("s", 1.0f, 30, GPUSkinningWrapMode::Loop);
    EXPECT_EQ(GPUSkinningPlayer::GetTheLastFrameIndex_WrapMode_Once(second), 30);
    // The frame number wraps modulo the last index plus one, 31 here: 1.5 s is frame 45, and 45
    // mod 31 = 14. Frame 30 at 1.0 s is still the last one, while 1.02 s gives 30.6, which counts
    // as 31 and wraps to 0.
    struct Case {
        float t;
        int index;
    } loop[] = {{0, 0}, {0.5f, 15}, {1.0f, 30}, {1.02f, 0}, {1.0333f, 0}, {1.5f, 14}};
    for (const Case& c : loop) EXPECT_EQ(GPUSkinningPlayer::GetFrameIndex_WrapMode_Loop(second, c.t), c.index) << c.t;
}

TEST_F(SkinningFixture, EndOfAClipAndOneFrameClips) {
    GPUSkinningPlayerMono* mono = Spawn("p");
    GPUSkinningPlayer* p = mono->Player();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PlayingClipName(), std::optional<std::string>("once"));
    // Setting 1 means the full length of 1.0 s, which at 8 fps is frame 8, the last of the nine.
    p->SetNormalizedTime(1);
    EXPECT_EQ(p->GetFrameIndex(), 8);
    EXPECT_TRUE(p->IsTimeAtTheEndOfLoop());
    p->SetNormalizedTime(0.5f);
    EXPECT_EQ(p->GetFrameIndex(), 4);
    EXPECT_FALSE(p->IsTimeAtTheEndOfLoop());
    // Reading uses another scale than setting: the frame index is divided by length * fps - 1, so
    // frame 4 gives 4 / 7 and not the 0.5 just set.
    EXPECT_FLOAT_EQ(p->NormalizedTime(), 4.0f / 7.0f);

    // 0.125 s * 8 fps is 1, so the divisor length * fps - 1 becomes 0. The clip is added after
    // Init and is still found by name.
    anim->clips.push_back(MakeClip("single", 0.125f, 8, GPUSkinningWrapMode::Once));
    p->Play("single");
    EXPECT_EQ(p->NormalizedTime(), 0.0f);  // one frame: no division by zero
    p->SetNormalizedTime(1);
    EXPECT_EQ(p->NormalizedTime(), 0.0f);
}

TEST_F(SkinningFixture, EventsAreRaisedOncePerArrival) {
    // Two events share frame 2, and the one listed first, 7, is raised while 8 is not.
    anim->clips[0].events = {{2, 7}, {2, 8}, {5, 9}};
    GPUSkinningPlayer* p = Spawn("p")->Player();
    std::vector<int> raised;
    p->onAnimEvent = [&](GPUSkinningPlayer&, int id) { raised.push_back(id); };
    // Fourteen steps are more than the 1 s clip needs, so the player also rests on frame 8 for a
    // while. It must neither wrap nor raise an event again during that time.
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
    EXPECT_EQ(p->GetCurrentTime(), before);
    // Play with the current name does nothing while the clip runs, so the Stop above is what turns
    // this call into a restart.
    p->Play("once");  // stopped: restarts
    EXPECT_EQ(p->GetCurrentTime(), 0.0f);
    EXPECT_TRUE(p->IsPlaying());
    // An unknown name and an index past the end leave the current clip playing.
    p->Play("unknown");
    p->Play(99);
    EXPECT_EQ(p->PlayingClipName(), std::optional<std::string>("once"));

    // A clip has one successor: the second registration for "once" returns false and the first
    // stays in force.
    EXPECT_TRUE(p->AddAniTransition("once", "after"));
    EXPECT_FALSE(p->AddAniTransition("once", "loop"));
    EXPECT_EQ(p->GetNextAni("once"), std::optional<std::string>("after"));
    // The first step counts as 0, so twelve steps reach 11 * 0.125 = 1.375 s, past the end of the
    // 1 s clip. The player then moves on to "after" by itself.
    for (int i = 0; i < 12; ++i) Step(0.125);
    EXPECT_EQ(p->PlayingClipName(), std::optional<std::string>("after"));
}

TEST_F(SkinningFixture, SpeedMultiplierAppliesOnlyToMarkedClips) {
    GPUSkinningPlayer* p = Spawn("p")->Player();
    p->ChangeSpeedMultiplier(2);
    // Two counted steps of 0.125 s make 0.25 s; "once" is not marked yet, so the multiplier of 2
    // has no effect.
    for (int i = 0; i < 3; ++i) Step(0.125);  // the first step after Play starts from 0
    EXPECT_FLOAT_EQ(p->GetCurrentTime(), 0.25f);
    p->SetAniHasSpeedMultiplier("once");
    // Stop has to come before Play, because Play on a running clip would not reset the time. The
    // same three steps now give 2 * 0.125 * 2 = 0.5 s.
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
    // The factor is the time since CrossFade divided by the fade length, with the first step
    // counted as 0: 0, 0.0625, 0.125 and 0.1875 s over 0.25 s. These values are exact in binary,
    // which lets the vectors be compared with ==.
    for (int i = 0; i < 4; ++i) {
        Step(0.0625);
        factors.push_back(p->PropertyBlock().GetVector(blendId)->z);
        EXPECT_EQ(p->GetCurrentMaterialState(), GPUSkinningPlayerResources::MaterialState::RootOff_BlendOn_CrossFadeRootOff);
    }
    EXPECT_EQ(factors, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    // The fifth step brings the fade to 0.25 s and the sixth goes past it; by then the material
    // without blending is in use again.
    Step(0.0625);
    Step(0.0625);
    EXPECT_EQ(p->GetCurrentMaterialState(), GPUSkinningPlayerResources::MaterialState::RootOff_BlendOff);
}

TEST_F(SkinningFixture, CullingSkipsFrameDataAndJointsButNotRootMotion) {
    anim->clips[0].rootMotionEnabled = true;
    for (auto& f : anim->clips[0].frames) f.rootMotionDeltaPositionL = 1;
    GPUSkinningPlayerMono* mono = Spawn("p");
    GPUSkinningPlayer* p = mono->Player();
    p->SetRootMotionEnabled(true);
    // Culling is set before the first Step. A visible step would put a frame vector into the
    // property block, and the check below that there is none would fail.
    p->SetCullingMode(GPUSKinningCullingMode::CullUpdateTransforms);
    p->SetVisible(false);
    // One joint, since of the two bones just "Hand" is marked isExposed.
    ASSERT_EQ(p->Joints().size(), 1u);
    EXPECT_EQ(p->Joints()[0]->GetSceneObject()->Name(), "Hand");
    Step(0.125);
    Step(0.125);
    EXPECT_FALSE(p->PropertyBlock().GetVector(
        GPUSkinningPlayerResources::shaderPorpID_GPUSkinning_FrameIndex_PixelSegmentation()));
    float z = mono->GetTransform().Position().z;
    EXPECT_GT(z, 0.0f);  // root motion along forward
    // CullCompletely halts root motion as well, so the position must stay exactly equal, not
    // merely close.
    p->SetCullingMode(GPUSKinningCullingMode::CullCompletely);
    Step(0.125);
    EXPECT_EQ(mono->GetTransform().Position().z, z);
    // The culling group makes it visible again.
    auto* res = GPUSkinningPlayerMono::playerManager.items.at(0).get();
    res->cullingGroup->Fire({0, true, false, 0, 0});
    EXPECT_TRUE(p->Visible());
}

TEST_F(SkinningFixture, ResourcesAreSharedByGuidAndDestroyedWithTheLastPlayer) {
    // The full list is emptied and bone 1 gets the sole small matrix. This happens before the
    // first Spawn, so that the matrices have to be rebuilt from the small ones.
    anim->clips[0].frames[0].matrices.clear();
    anim->clips[0].frames[0].smallMatrices = {Engine::Matrix4x4::Translate({1, 0, 0})};
    anim->clips[0].frames[0].smallMatricesIndex = {1};
    GPUSkinningPlayerMono* a = Spawn("a");
    GPUSkinningPlayerMono* b = Spawn("b");
    auto& manager = GPUSkinningPlayerMono::playerManager;
    // Both components use the same animation guid, so the manager holds one entry, with two
    // players and a bounding sphere for each.
    ASSERT_EQ(manager.items.size(), 1u);
    GPUSkinningPlayerResources* res = manager.items[0].get();
    EXPECT_EQ(res->players.size(), 2u);
    EXPECT_EQ(res->cullingGroup->BoundingSphereCount(), 2);
    ASSERT_EQ(res->mtrls.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Each variant carries exactly one keyword, the one at its own index; comparing whole sets
        // also catches a surplus keyword.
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

    // A Ref does not keep its object alive: Get returns null once the object is destroyed. The
    // test can thus watch the texture and a material variant across both destructions, without
    // going through res after its entry is gone.
    Engine::Ref<Engine::Texture2D> texture(res->texture);
    Engine::Ref<Engine::Material> variant(res->mtrls[0].material);
    Engine::Object::Destroy(a->GetSceneObject());
    // The checks follow a full frame after Destroy. One player is left, so the entry and its
    // texture have to survive.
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
    // The index is set before Init, which picks the clip. With three clips, 7 is clamped to 2,
    // "after", and further down -3 to 0, "once".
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
    // The list holds Refs, so the local shared pointers have to keep both meshes alive until the
    // end of the test.
    anim->lodMeshes = {Engine::Ref<Engine::Mesh>(lod1), Engine::Ref<Engine::Mesh>(lod2)};
    auto* res = GPUSkinningPlayerMono::playerManager.items.at(0).get();
    // Index 3 lies beyond the two LOD meshes and gets the last one, lod2; index 0 brings back the
    // base mesh.
    res->SetLODMeshByDistanceIndex(3, mono);
    EXPECT_EQ(o->GetComponent<Engine::MeshFilter>()->SharedMesh(), lod2.get());
    res->SetLODMeshByDistanceIndex(0, mono);
    EXPECT_EQ(o->GetComponent<Engine::MeshFilter>()->SharedMesh(), mesh.get());
}
