// Culling groups evaluated by the player once a frame: spheres against hand-computed frustum planes, a sphere
// leaving and entering the view of a moving camera, distance bands, a group without a camera, a destroyed camera
// or reference point, and groups that leave, join or throw during the evaluation.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "Engine/Camera.h"
#include "Engine/CullingGroup.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using Engine::BoundingSphere;
using Engine::CullingGroup;
using Engine::CullingGroupEvent;
using Engine::Vector3;

namespace {

struct CullingFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture capture;
    std::unique_ptr<Engine::Player> player;
    std::shared_ptr<Engine::SceneObject> cameraObject;
    Engine::Camera* camera = nullptr;
    std::vector<CullingGroupEvent> events;

    // A camera at the origin looking along +Z: 60 degrees of vertical view on a 1920 x 1080 screen, planes at
    // 0.3 and 1000. Its half-angles: 30 degrees vertically, atan(tan 30 x 16 / 9) = 45.746 degrees sideways.
    void SetUp() override {
        player = std::make_unique<Engine::Player>(ZKTest::ManualPlayerConfig(dir));
        cameraObject = Engine::SceneObject::Create("Camera");
        camera = cameraObject->AddComponent<Engine::Camera>();
    }
    std::unique_ptr<CullingGroup> Group(const std::vector<BoundingSphere>& spheres) {
        auto group = std::make_unique<CullingGroup>();
        group->targetCamera = camera;
        group->SetBoundingSpheres(spheres.data());
        group->SetBoundingSphereCount(static_cast<int>(spheres.size()));
        group->onStateChanged = [this](const CullingGroupEvent& e) { events.push_back(e); };
        return group;
    }
    void Frame() { player->RunFrame(1.0 / 60.0); }
};

}  // namespace

TEST_F(CullingFixture, SpheresAgainstHandComputedPlanes) {
    struct Case {
        const char* what;
        BoundingSphere sphere;
        bool visible;
    } cases[] = {
        {"ahead", {{0, 0, 10}, 1}, true},
        {"behind", {{0, 0, -10}, 1}, false},
        // Top plane, normal (0, -cos 30, sin 30): distance at (0, y, 10) is 5 - 0.866 y.
        {"touching the top", {{0, 6.9f, 10}, 1}, true},    // -0.976
        {"above the top", {{0, 7.0f, 10}, 1}, false},      // -1.062
        {"below the bottom", {{0, -7.0f, 10}, 1}, false},
        // Right plane, normal (-0.69784, 0, 0.71626): distance at (x, 0, 10) is 7.1626 - 0.69784 x.
        {"touching the right", {{11.6f, 0, 10}, 1}, true},  // -0.932
        {"right of the right", {{11.8f, 0, 10}, 1}, false},  // -1.072
        {"left of the left", {{-11.8f, 0, 10}, 1}, false},
        {"before the near plane", {{0, 0, 0.1f}, 0.1f}, false},  // reaches 0.2 < 0.3
        {"across the near plane", {{0, 0, 0.25f}, 0.1f}, true},
        {"touching the far plane", {{0, 0, 1000.5f}, 1}, true},
        {"past the far plane", {{0, 0, 1002}, 1}, false},
        {"around the camera", {{0, 0, 0}, 5}, true},
    };
    std::vector<BoundingSphere> spheres;
    for (const Case& c : cases) spheres.push_back(c.sphere);
    auto group = Group(spheres);
    Frame();
    std::vector<int> reported;
    for (const CullingGroupEvent& e : events) reported.push_back(e.index);
    std::vector<int> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(group->IsVisible(static_cast<int>(i)), cases[i].visible) << cases[i].what;
        if (cases[i].visible) expected.push_back(static_cast<int>(i));
    }
    // New spheres start invisible: only the visible ones changed.
    EXPECT_EQ(reported, expected);
    events.clear();
    Frame();
    EXPECT_TRUE(events.empty());  // nothing changed
}

TEST_F(CullingFixture, ASphereLeavesAndEntersTheViewOfAMovingCamera) {
    std::vector<BoundingSphere> spheres = {{{0, 0, 10}, 1}};
    auto group = Group(spheres);
    Frame();
    cameraObject->GetTransform().SetEulerAngles({0, 180, 0});  // now looking along -Z
    Frame();
    Frame();
    cameraObject->GetTransform().SetPosition({0, 0, 25});  // the sphere 15 ahead again
    Frame();
    cameraObject->GetTransform().SetEulerAngles({0, 90, 0});  // along +X, the sphere 15 to the left
    Frame();
    EXPECT_EQ(events, (std::vector<CullingGroupEvent>{
                          {0, true, false, 0, 0}, {0, false, true, 0, 0}, {0, true, false, 0, 0}, {0, false, true, 0, 0}}));
    // The sphere moves instead: into the view along +X.
    events.clear();
    spheres[0].position = {40, 0, 25};
    Frame();
    EXPECT_EQ(events, (std::vector<CullingGroupEvent>{{0, true, false, 0, 0}}));
}

TEST_F(CullingFixture, DistanceBandsFromTheReferencePoint) {
    auto reference = Engine::SceneObject::Create("Reference");
    reference->GetTransform().SetPosition({0, 0, 2});
    std::vector<BoundingSphere> spheres = {{{0, 0, 6}, 1}};  // 3 from the reference to its surface
    auto group = Group(spheres);
    group->SetBoundingDistances({5, 10});
    group->SetDistanceReferencePoint(&reference->GetTransform());
    Frame();
    spheres[0].position.z = 10;  // 7: band 1
    Frame();
    spheres[0].position.z = 16;  // 13: band 2, past the last distance
    Frame();
    Frame();
    reference->GetTransform().SetPosition({0, 0, 12});  // 3 again
    Frame();
    EXPECT_EQ(events, (std::vector<CullingGroupEvent>{
                          {0, true, false, 0, 0}, {0, true, true, 1, 0}, {0, true, true, 2, 1}, {0, true, true, 0, 2}}));
    EXPECT_EQ(group->GetDistance(0), 0);
}

TEST_F(CullingFixture, WithoutACameraNothingIsEvaluated) {
    std::vector<BoundingSphere> spheres = {{{0, 0, 10}, 1}};
    auto group = Group(spheres);
    group->targetCamera = nullptr;
    group->SetBoundingDistances({5});
    Frame();
    Frame();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(group->IsVisible(0));
    group->targetCamera = camera;
    Frame();
    EXPECT_EQ(events, (std::vector<CullingGroupEvent>{{0, true, false, 1, 0}}));
}

TEST_F(CullingFixture, ADestroyedCameraOrReferencePointIsNone) {
    auto reference = Engine::SceneObject::Create("Reference");
    std::vector<BoundingSphere> spheres = {{{0, 0, 10}, 1}};
    auto group = Group(spheres);
    group->SetBoundingDistances({5});
    group->SetDistanceReferencePoint(&reference->GetTransform());
    Frame();
    ASSERT_EQ(events.size(), 1u);
    // The reference point goes: distances are measured from the origin again.
    reference->GetTransform().SetPosition({0, 0, 8});
    Frame();
    EXPECT_EQ(group->GetDistance(0), 0);
    Engine::Object::Destroy(reference.get());
    reference.reset();
    Frame();  // destroyed and freed at the end of this frame
    Frame();
    EXPECT_EQ(group->GetDistance(0), 1);
    // The camera goes: the group keeps its states and reports nothing, also after the camera is freed.
    events.clear();
    Engine::Object::Destroy(cameraObject.get());
    cameraObject.reset();
    camera = nullptr;
    Frame();
    spheres[0].position = {0, 0, -50};
    Frame();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(group->IsVisible(0));
}

TEST_F(CullingFixture, GroupsThatLeaveJoinOrThrowDuringTheEvaluation) {
    std::vector<BoundingSphere> spheres = {{{0, 0, 10}, 1}};
    auto thrower = Group(spheres);
    thrower->onStateChanged = [](const CullingGroupEvent&) { throw std::runtime_error("callback failed"); };
    auto leaver = Group(spheres);
    auto later = Group(spheres);
    std::unique_ptr<CullingGroup> joined;
    int laterCalls = 0, joinedCalls = 0;
    later->onStateChanged = [&](const CullingGroupEvent&) { ++laterCalls; };
    // The second group disposes itself and makes a new group, which is evaluated in the same pass.
    leaver->onStateChanged = [&](const CullingGroupEvent&) {
        leaver->Dispose();
        joined = Group(spheres);
        joined->onStateChanged = [&](const CullingGroupEvent&) { ++joinedCalls; };
    };
    Frame();
    EXPECT_TRUE(capture.Contains(Engine::LogType::Exception, "callback failed"));
    EXPECT_EQ(laterCalls, 1);
    EXPECT_EQ(joinedCalls, 1);
    EXPECT_TRUE(leaver->IsDisposed());
    // A destroyed group is no longer evaluated.
    later.reset();
    spheres[0].position.z = -10;
    Frame();
    EXPECT_EQ(joinedCalls, 2);
    // A group that outlives its player is released by it.
    player.reset();
    joined.reset();
}
