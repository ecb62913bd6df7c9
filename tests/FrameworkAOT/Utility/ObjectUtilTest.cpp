// Scene-object helpers: child lookup by path with its warnings, sorting orders over sub-trees, movement toward a
// target, placement through floats, meshes from flat arrays, animator states and property blocks; objects
// destroyed earlier in the frame are absent, and steps that cannot move move nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SkinnedMeshRenderer.h"
#include "Engine/SpriteRenderer.h"
#include "Engine/UI/UIComponent.h"
#include "FrameworkAOT/Utility/ObjectUtil.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using Engine::SceneObject;
using Engine::Vector3;
using Norvane::ObjectUtil;

namespace {

// The log capture starts with the fixture, before any player exists. Members end in reverse order,
// so the player shuts down while the capture and the temporary folder it writes to are still
// there.
struct ObjectUtilFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture capture;
    std::unique_ptr<Engine::Player> player;
    // Runs before each test in the same process, so registering the types has to bear being
    // repeated.
    void SetUp() override {
        Norvane::RegisterUtilityTypes();
        player = std::make_unique<Engine::Player>(ZKTest::ManualPlayerConfig(dir));
    }
    // Without a parent the object stays a root. The local handle ends with this function while the
    // tests go on using the raw pointer, so something else must hold the object as long as it
    // lives.
    SceneObject* Make(const std::string& name, SceneObject* parent = nullptr) {
        auto o = SceneObject::Create(name);
        if (parent) o->GetTransform().SetParent(&parent->GetTransform(), false);
        return o.get();
    }
};

}  // namespace

// An exact path walks from child to child in silence, a fuzzy one may skip levels but complains,
// and a miss answers null with one warning.
TEST_F(ObjectUtilFixture, GetChildByPathAndItsWarnings) {
    SceneObject* root = Make("Root");
    SceneObject* a = Make("A", root);
    SceneObject* b = Make("B", a);
    SceneObject* deep = Make("Deep", b);

    // An empty path names the starting object itself and is no miss.
    EXPECT_EQ(ObjectUtil::GetChild(root, "", false, true), root);
    EXPECT_EQ(ObjectUtil::GetChild(root, "A/B/Deep", false, true), deep);
    // Read before the fuzzy lookups, because the capture keeps adding up and they do log.
    EXPECT_EQ(capture.Size(), 0u);

    // Fuzzy: a single name three levels down is found, with a warning naming the full path.
    EXPECT_EQ(ObjectUtil::GetChild(root, "Deep", true, false), deep);
    // Comparing the whole vector also proves that there is one warning and no second. The full
    // path starts below the root, so it reads A/B/Deep without "Root".
    EXPECT_EQ(capture.Messages(Engine::LogType::Warning),
              std::vector<std::string>{"Please Use FullPath to GetChildByPath: root = Root, path = Deep, fullPath = A/B/Deep"});
    capture.Clear();
    // Fuzzy per segment: "A/Deep" walks A, then finds Deep below it.
    EXPECT_EQ(ObjectUtil::GetChild(root, "A/Deep", true, true), deep);
    capture.Clear();

    // Three ways to miss: Deep is no direct child of Root and fuzzy is off; nothing below A is
    // called Nope even with fuzzy on; and Nope/B fails at its first segment although a B exists
    // further down.
    struct Miss {
        const char* path;
        bool fuzzy;
    } misses[] = {{"Deep", false}, {"A/Nope", true}, {"Nope/B", false}};
    for (const Miss& m : misses) {
        // Each miss is judged by its own output, so the previous warning has to go first.
        capture.Clear();
        EXPECT_EQ(ObjectUtil::GetChild(root, m.path, m.fuzzy, true), nullptr) << m.path;
        // The line break at the end belongs to the logged text, and the same wording serves exact
        // and fuzzy misses.
        EXPECT_EQ(capture.Messages(Engine::LogType::Warning),
                  std::vector<std::string>{std::string("FindChildByPath Root Error path -> ") + m.path + "\n"});
    }
}

// Two failures are errors, a null parent and a child that is not found. A child that exists but
// lacks the component is an ordinary null answer.
TEST_F(ObjectUtilFixture, GetChildComponentLogsItsFailures) {
    SceneObject* root = Make("Root");
    SceneObject* child = Make("Child", root);
    auto* renderer = child->AddComponent<Engine::MeshRenderer>();
    EXPECT_EQ(ObjectUtil::GetChildComponent(&root->GetTransform(), "Child", "MeshRenderer"), renderer);
    EXPECT_EQ(ObjectUtil::GetChildComponent(&root->GetTransform(), "Child", "Animator"), nullptr);
    // Covers both calls above: the hit and the missing Animator leave the log empty.
    EXPECT_EQ(capture.Size(), 0u);
    EXPECT_EQ(ObjectUtil::GetChildComponent(nullptr, "x/y", "Image"), nullptr);
    EXPECT_EQ(ObjectUtil::GetChildComponent(&root->GetTransform(), "Gone", "Image"), nullptr);
    // The texts are compared byte for byte and in the order of the calls. The null parent can only
    // be described by path and component, while the second message can also name the parent, Root.
    EXPECT_EQ(capture.Messages(Engine::LogType::Error),
              (std::vector<std::string>{"不允许获取空Tarnsform的子节点:x/y的组件名:Image组件！",
                                        "目标Transform:Root的子节点:Gone，获取组件名:Image组件失败！"}));
}

// Numbers are handed out parent first, then its children, before the next sibling. From 10 that
// gives A 10, A1 11 and B 12; Plain has no renderer and uses up nothing.
TEST_F(ObjectUtilFixture, Set3DUIOrderNumbersDepthFirst) {
    SceneObject* root = Make("Root");
    // A value outside the range handed out below, so a write to the starting object would show.
    root->AddComponent<Engine::MeshRenderer>()->SetSortingOrder(-1);
    SceneObject* a = Make("A", root);
    SceneObject* a1 = Make("A1", a);
    SceneObject* plain = Make("Plain", root);  // no renderer: takes no number
    SceneObject* b = Make("B", root);
    (void)plain;
    for (SceneObject* o : {a, a1, b}) o->AddComponent<Engine::MeshRenderer>();
    int order = 10;
    // The counter goes in by reference and comes back as the next free number, so a further
    // sub-tree can be numbered on from there.
    ObjectUtil::Set3DUIOrder(&root->GetTransform(), order);
    EXPECT_EQ(a->GetComponent<Engine::MeshRenderer>()->SortingOrder(), 10);
    EXPECT_EQ(a1->GetComponent<Engine::MeshRenderer>()->SortingOrder(), 11);
    EXPECT_EQ(b->GetComponent<Engine::MeshRenderer>()->SortingOrder(), 12);
    EXPECT_EQ(order, 13);
    // The walk begins with the children; the starting object's own renderer is left as it was.
    EXPECT_EQ(root->GetComponent<Engine::MeshRenderer>()->SortingOrder(), -1);
}

// The sub-tree holds three kinds of renderer, two of them on an inactive object, so a walk that
// skipped inactive children or knew just one kind would fail here.
TEST_F(ObjectUtilFixture, SortingLayersOverSubTrees) {
    SceneObject* root = Make("Root");
    SceneObject* hidden = Make("Hidden", root);
    hidden->SetActive(false);
    auto* mesh = root->AddComponent<Engine::MeshRenderer>();
    auto* sprite = hidden->AddComponent<Engine::SpriteRenderer>();
    auto* skinned = hidden->AddComponent<Engine::SkinnedMeshRenderer>();
    // A common starting order makes it visible whether the next call kept the order or wrote its
    // own.
    for (Engine::Renderer* r : std::initializer_list<Engine::Renderer*>{mesh, sprite, skinned}) r->SetSortingOrder(5);

    // KeepSortingOrder is a marker and not an order: with it the layer name changes and the 5
    // stays.
    ObjectUtil::SetObjectLayerInChildren(root, "UI", ObjectUtil::KeepSortingOrder);
    for (Engine::Renderer* r : std::initializer_list<Engine::Renderer*>{mesh, sprite, skinned}) {
        EXPECT_EQ(r->SortingLayerName(), "UI");
        EXPECT_EQ(r->SortingOrder(), 5);
    }
    // With a real number both the layer name and the order are overwritten.
    ObjectUtil::SetObjectLayerInChildren(root, "Top", 7);
    for (Engine::Renderer* r : std::initializer_list<Engine::Renderer*>{mesh, sprite, skinned}) {
        EXPECT_EQ(r->SortingLayerName(), "Top");
        EXPECT_EQ(r->SortingOrder(), 7);
    }
    // Only the object's own renderers.
    ObjectUtil::SetObjectLayer(root, "Own");
    // Mesh sits on the root itself and changes; sprite sits on the child and keeps "Top" from the
    // call before.
    EXPECT_EQ(mesh->SortingLayerName(), "Own");
    EXPECT_EQ(sprite->SortingLayerName(), "Top");

    // This is the object's own layer number, a different property from the renderers' sorting
    // layer names above. It too reaches the inactive child.
    ObjectUtil::SetLayerRecursively(root, 5);
    EXPECT_EQ(root->Layer(), 5);
    EXPECT_EQ(hidden->Layer(), 5);
}

// TryMove2Target is given its time step and answers with a code: 2 arrived, 1 still under way, -1
// no object. MoveToWorldPos takes the step from the frame time and reports arrival through its
// last argument.
TEST_F(ObjectUtilFixture, TryMove2TargetAndMoveToWorldPos) {
    SceneObject* o = Make("Mover");
    // The goal is 0.5 away at speed 1. A step of 1.0 s would cover 1.0, so it stops at the goal
    // with 2; a step of 0.1 s covers 0.1 and answers 1.
    struct Case {
        float delTime;
        int result;
        Vector3 after;
    } cases[] = {{1.0f, 2, {0.5f, 0, 0}}, {0.1f, 1, {0.1f, 0, 0}}};
    for (const Case& c : cases) {
        // Back to the origin for each case, otherwise the second would start at the goal and
        // answer 2.
        o->GetTransform().SetPosition({0, 0, 0});
        EXPECT_EQ(ObjectUtil::TryMove2Target(o, 0.5f, 0, 0, 1.0f, c.delTime), c.result);
        EXPECT_NEAR(o->GetTransform().Position().x, c.after.x, 1e-6f);
    }
    EXPECT_EQ(ObjectUtil::TryMove2Target(nullptr, 0, 0, 0, 1, 1), -1);

    // A frame has to run first, since MoveToWorldPos multiplies its speed by the frame's delta.
    player->RunFrame(0.5);  // scaled delta 0.5 s
    float dt = Engine::Time::DeltaTime();
    // With a zero delta the checks for standing still would pass without proving anything. The
    // delta is read back instead of being taken as 0.5.
    ASSERT_GT(dt, 0.0f);
    // Starts as true so that the false below must have been written by the call.
    bool finish = true;
    o->GetTransform().SetPosition({0, 0, 0});
    ObjectUtil::MoveToWorldPos(o, 1.0f, 10, 0, 0, finish);
    EXPECT_FALSE(finish);
    // At speed 1 the distance covered equals the delta.
    EXPECT_NEAR(o->GetTransform().Position().x, dt, 1e-5f);
    // A negative speed stays put instead of moving away from the goal.
    Vector3 before = o->GetTransform().Position();
    ObjectUtil::MoveToWorldPos(o, -5.0f, 10, 0, 0, finish);
    EXPECT_EQ(o->GetTransform().Position(), before);
    EXPECT_FALSE(finish);
    // At 1000 units a second even a tenth of a second would pass the goal 10 units away. The step
    // is cut at the goal and the position lands on it exactly, hence the comparison without
    // tolerance.
    ObjectUtil::MoveToWorldPos(o, 1000.0f, 10, 0, 0, finish);
    EXPECT_TRUE(finish);
    EXPECT_EQ(o->GetTransform().Position(), (Vector3{10, 0, 0}));
}

// World and local values are mixed on purpose: the parent is moved and turned, so a helper that
// used the wrong space would give other numbers.
TEST_F(ObjectUtilFixture, PlacementThroughFloats) {
    SceneObject* parent = Make("Parent");
    SceneObject* child = Make("Child", parent);
    ObjectUtil::SetPosition(parent, 1, 2, 3);
    ObjectUtil::SetRotation(parent, 0, 90, 0);
    // The parent's quarter turn about y carries its local +z onto world +x. One unit along local z
    // from (1, 2, 3) is therefore world (2, 2, 3).
    ObjectUtil::SetLocalPosition(child, 0, 0, 1);
    float x, y, z;
    ObjectUtil::GetPosition(child, x, y, z);
    EXPECT_NEAR(x, 2, 1e-5f);
    EXPECT_NEAR(y, 2, 1e-5f);
    EXPECT_NEAR(z, 3, 1e-5f);
    // SetRotation writes world angles. They read back between 0 and 360, so -30 becomes 330, and
    // seen from the parent turned by 90 the y angle is 0 - 90, which reads as 270.
    ObjectUtil::SetRotation(child, -30, 0, 0);
    ObjectUtil::GetRotation(child, x, y, z);
    EXPECT_NEAR(x, 330, 1e-2f);
    EXPECT_NEAR(y, 0, 1e-2f);
    ObjectUtil::GetLocalRotation(child, x, y, z);
    EXPECT_NEAR(y, 270, 1e-2f);
    // The outputs still hold the angles from above, so a call that left them untouched would not
    // sum to zero.
    ObjectUtil::GetLocalScale(nullptr, x, y, z);
    EXPECT_EQ(x + y + z, 0);
    ObjectUtil::GetForward(nullptr, x, y, z);
    EXPECT_EQ(x + y + z, 0);
    ObjectUtil::SetForward(nullptr, 1, 0, 0);  // nothing
    // A null parent makes the child a root object and keeps its world place: x stays 2, although
    // its local x under the parent was 0.
    ObjectUtil::SetParent(child, nullptr);
    EXPECT_EQ(ObjectUtil::GetParent(child), nullptr);
    ObjectUtil::GetPosition(child, x, y, z);
    EXPECT_NEAR(x, 2, 1e-5f);
    // Unlike the reading helpers above, setting a position on null throws. The cast picks the
    // overload for objects, as a bare null would fit the one for transforms too.
    EXPECT_THROW(ObjectUtil::SetPosition(static_cast<SceneObject*>(nullptr), 0, 0, 0), Engine::NullReferenceException);
}

// Covers three helpers: flat arrays into mesh channels, an animator jump to a named state, and
// texture settings written into property blocks.
TEST_F(ObjectUtilFixture, MeshAnimatorAndPropertyBlock) {
    auto mesh = std::make_shared<Engine::Mesh>("m");
    std::vector<float> colors = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<float> uv2 = {0.5f, 0.5f, 1, 1, 0, 0};
    // Nine position floats make three vertices and six UV floats three pairs. With the flag false
    // the colours are read three floats a vertex, so nine give three colours and alpha becomes 1.
    // The null array stands for a channel that is not given.
    ObjectUtil::UpdateMesh(mesh.get(), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0, 0, 1, 0, 0, 1}, &colors, false, &uv2,
                           nullptr);
    ASSERT_EQ(mesh->VertexCount(), 3);
    EXPECT_EQ(mesh->Vertices()[1], (Vector3{1, 0, 0}));
    EXPECT_EQ(mesh->UV(0)[2], (Engine::Vector2{0, 1}));
    EXPECT_EQ(mesh->Colors()[2], (Engine::Color{0, 0, 1, 1}));
    // The second UV array lands in channel 1, and the null one leaves channel 2 empty.
    EXPECT_EQ(mesh->UV(1).size(), 3u);
    EXPECT_TRUE(mesh->UV(2).empty());

    SceneObject* o = Make("Anim");
    auto* animator = o->AddComponent<Engine::Animator>();
    // The state exists on layer 0 alone, which the failing call below depends on.
    animator->AddState(0, "Idle");
    // The last two arguments are the layer and the normalized start time, so playback begins a
    // quarter of the way in.
    ObjectUtil::PlayAnim(animator, "Idle", 0, 0.25f);
    EXPECT_EQ(animator->CurrentState(0).stateHash, Engine::Animator::StringToHash("Idle"));
    EXPECT_EQ(animator->CurrentState(0).normalizedTime, 0.25f);
    // Layer 1 has no Idle. The helper says so with a plain log line instead of an error and does
    // not throw.
    ObjectUtil::PlayAnim(animator, "Idle", 1, 0);
    EXPECT_EQ(capture.Messages(Engine::LogType::Log), std::vector<std::string>{"找不到StateName:Idle"});

    // The parent has no renderer of its own, one child's is disabled and the other's is enabled,
    // so the helper has to go down the children and choose.
    auto* hiddenRenderer = Make("Off", o)->AddComponent<Engine::MeshRenderer>();
    hiddenRenderer->SetEnabled(false);
    SceneObject* on = Make("On", o);
    auto* renderer = on->AddComponent<Engine::MeshRenderer>();
    auto texture = std::make_shared<Engine::Texture>("tex", 4, 4);
    ObjectUtil::SetObjTextureScaleAndOffset(o, texture.get(), 2, 3, 0.5f, 0.25f);
    Engine::MaterialPropertyBlock block;
    renderer->GetPropertyBlock(block);
    EXPECT_EQ(block.GetTexture("_MainTex"), texture.get());
    // The vector holds the scale in its first two parts and the offset in the last two.
    EXPECT_EQ(block.GetVector("_MainTex_ST"), (Engine::Vector4{2, 3, 0.5f, 0.25f}));
    // The disabled renderer was passed over and did not even get an empty block.
    EXPECT_FALSE(hiddenRenderer->HasPropertyBlock());
    // A zero scale leaves the scale-offset vector alone.
    ObjectUtil::SetMeshRenderTextureScaleAndOffset(renderer, nullptr, 0, 1, 9, 9);
    renderer->GetPropertyBlock(block);
    EXPECT_EQ(block.GetVector("_MainTex_ST"), (Engine::Vector4{2, 3, 0.5f, 0.25f}));
}

// WorldToScreenPos reads and writes the same three floats: a world point goes in, and pixels with
// the depth come out.
TEST_F(ObjectUtilFixture, MainCameraProjectsToTheScreen) {
    SceneObject* cam = Make("Main Camera");
    cam->SetTag("MainCamera");
    auto* camera = cam->AddComponent<Engine::Camera>();
    EXPECT_EQ(ObjectUtil::GetCameraTran(), &cam->GetTransform());
    // Ten units back on z, with no turn, the camera sees the world origin at the centre of the
    // screen, 10 units deep.
    ObjectUtil::SetCameraPos(0, 0, -10);
    float x = 0, y = 0, z = 0;
    ObjectUtil::WorldToScreenPos(camera, x, y, z);
    EXPECT_NEAR(x, Engine::Screen::Width() / 2.0f, 1e-3f);
    EXPECT_NEAR(y, Engine::Screen::Height() / 2.0f, 1e-3f);
    EXPECT_NEAR(z, 10, 1e-4f);
    // A point to the right lands right of the centre.
    x = 1, y = 0, z = 0;
    // Needed the reload just above, because the first call replaced the world point by its screen
    // position.
    ObjectUtil::WorldToScreenPos(camera, x, y, z);
    EXPECT_GT(x, Engine::Screen::Width() / 2.0f);
}

// A component has two separate places: its layout position set by SetXY, and the transform of its
// display object. The position helpers work on the second, the helpers for global and local XY on
// the first.
TEST_F(ObjectUtilFixture, UIObjectsWorkOnTheirDisplayObject) {
    auto panel = std::make_shared<Engine::UI::UIComponent>();
    auto button = std::make_shared<Engine::UI::UIComponent>();
    panel->SetXY(100, 50);
    button->SetXY(10, 5);
    // As a child of the panel the button starts at (100 + 10, 50 + 5) = (110, 55) in global layout
    // coordinates.
    panel->AddChild(button);
    float x = 1, y = 1, z = 1;
    // Without a display object: nothing set, zeros read.
    ObjectUtil::SetUIObjectPosition(button.get(), 3, 4, 5);
    ObjectUtil::GetUIObjectPosition(button.get(), x, y, z);
    EXPECT_EQ(x + y + z, 0);
    // No check follows: the call only has to get through without a display object.
    ObjectUtil::SetUIObjectLayer(button.get(), "UI");

    SceneObject* parent = Make("Stage");
    parent->GetTransform().SetPosition({1, 1, 1});
    SceneObject* display = Make("Button", parent);
    auto* mesh = display->AddComponent<Engine::MeshRenderer>();
    button->SetDisplayObject(display);
    // Under a parent at (1, 1, 1) without turn or scale, local (2, 0, 0) is world (3, 1, 1).
    ObjectUtil::SetUIObjectLocalPosition(button.get(), 2, 0, 0);
    ObjectUtil::GetUIObjectPosition(button.get(), x, y, z);
    EXPECT_EQ((Vector3{x, y, z}), (Vector3{3, 1, 1}));
    ObjectUtil::AddUIObjectPosition(button.get(), 0, 2, 0);
    ObjectUtil::GetUIObjectLocalPosition(button.get(), x, y, z);
    // Adding 2 on y moves local and world alike here, as the parent neither turns nor scales.
    EXPECT_EQ((Vector3{x, y, z}), (Vector3{2, 2, 0}));
    ObjectUtil::SetUIObjectPosition(button.get(), 0, 0, 0);
    // Setting the world position to the origin means -1 on each axis relative to the parent.
    EXPECT_EQ(display->GetTransform().LocalPosition(), (Vector3{-1, -1, -1}));
    ObjectUtil::SetUIObjectLayer(button.get(), "UI");
    EXPECT_EQ(mesh->SortingLayerName(), "UI");

    float gx = 0, gy = 0;
    ObjectUtil::GetLocalToGlobalPosXY(button.get(), 1, 2, gx, gy);
    // 110 + 1 and 55 + 2. Moving the display object above has not changed the layout position, and
    // the next call undoes the sum.
    EXPECT_EQ(gx, 111);
    EXPECT_EQ(gy, 57);
    ObjectUtil::GetUIObjectGlobalToLocalPosXY(button.get(), 111, 57, gx, gy);
    EXPECT_EQ(gx, 1);
    EXPECT_EQ(gy, 2);
    ObjectUtil::GetLocalToGlobalPosXY(nullptr, 1, 2, gx, gy);
    // The outputs held 1 and 2 before, so the zeros were written for the null component.
    EXPECT_EQ(gx + gy, 0);
}

// A destroyed object can still be reached by pointer for the rest of the frame. The helpers must
// ask whether it is destroyed, not just whether the pointer is null, and then act as they do for
// null.
TEST_F(ObjectUtilFixture, AnObjectDestroyedEarlierInTheFrameIsAbsent) {
    SceneObject* live = Make("Live");
    SceneObject* gone = Make("Gone");
    Make("GoneChild", gone);
    gone->AddComponent<Engine::MeshRenderer>();
    // The component and transform pointers are gathered while the object is alive, as a script
    // would have kept them.
    auto* goneRenderer = gone->GetComponent<Engine::MeshRenderer>();
    Engine::Transform* goneT = &gone->GetTransform();
    Engine::Transform* liveT = &live->GetTransform();
    Engine::Object::DestroyImmediate(gone);  // its memory lasts until the frame ends, as a script's reference does

    // The neutral answers for an absent object.
    EXPECT_EQ(ObjectUtil::TryMove2Target(gone, 1, 0, 0, 1, 1), -1);
    float x = 1, y = 1, z = 1;
    ObjectUtil::GetLocalScale(gone, x, y, z);
    EXPECT_EQ((Vector3{x, y, z}), Vector3::Zero());
    x = y = z = 1;
    ObjectUtil::GetForward(goneT, x, y, z);
    EXPECT_EQ((Vector3{x, y, z}), Vector3::Zero());
    // Must do nothing, just like SetForward on null.
    ObjectUtil::SetForward(goneT, 1, 0, 0);
    EXPECT_EQ(ObjectUtil::GetChildComponent(goneT, "GoneChild", "MeshRenderer"), nullptr);
    EXPECT_EQ(capture.Messages(Engine::LogType::Error),
              std::vector<std::string>{"不允许获取空Tarnsform的子节点:GoneChild的组件名:MeshRenderer组件！"});

    // Everywhere else, the engine's error for a missing object, as for a null one.
    bool finish = false;
    int order = 0;
    // One call a helper, with the outputs captured by reference. A helper that takes objects or
    // transforms should appear in a form that meets the destroyed one, so add new helpers here.
    const std::function<void()> helpers[] = {
        [&] { ObjectUtil::SetActive(gone, true); },
        [&] { ObjectUtil::GetObjectActive(gone); },
        [&] { ObjectUtil::GetTransform(gone); },
        [&] { ObjectUtil::Destroy(gone); },
        [&] { ObjectUtil::SetPosition(gone, 1, 2, 3); },
        [&] { ObjectUtil::SetPosition(goneT, 1, 2, 3); },
        [&] { ObjectUtil::GetLocalPosition(goneT, x, y, z); },
        [&] { ObjectUtil::SetObjectTransform(gone, Vector3{1, 2, 3}); },
        [&] { ObjectUtil::GetX(goneT); },
        [&] { ObjectUtil::SetLocalScale(gone, 2, 2, 2); },
        [&] { ObjectUtil::InverseTransformPointXYZ(goneT, Vector3{1, 1, 1}, x, y, z); },
        [&] { ObjectUtil::SetRotation(gone, 0, 90, 0); },
        [&] { ObjectUtil::GetObjectLocalRotation(goneT, x, y, z); },
        [&] { ObjectUtil::LookAt(live, gone); },
        [&] { ObjectUtil::LookAt(goneT, liveT); },
        [&] { ObjectUtil::SetObjectTransformUp(gone, 0, 0, 1); },
        [&] { ObjectUtil::MoveToWorldPos(gone, 1, 5, 0, 0, finish); },
        [&] { ObjectUtil::GetParent(gone); },
        [&] { ObjectUtil::GetChild(gone, "GoneChild"); },
        [&] { ObjectUtil::FindTransformInChild(goneT, "GoneChild"); },
        [&] { ObjectUtil::GetOrAddComponent(gone, Engine::TypeOf<Engine::MeshRenderer>()); },
        [&] { ObjectUtil::SetLayerRecursively(gone, 3); },
        [&] { ObjectUtil::SetObjectLayerInChildren(gone, "UI", 1); },
        [&] { ObjectUtil::SetObjectLayer(gone, "UI"); },
        [&] { ObjectUtil::Set3DUIOrder(goneT, order); },
        [&] { ObjectUtil::SetTexture(gone, nullptr); },
        [&] { ObjectUtil::SetObjTextureScaleAndOffset(gone, nullptr, 1, 1, 0, 0); },
        [&] { ObjectUtil::SetMeshRenderTextureScaleAndOffset(goneRenderer, nullptr, 1, 1, 0, 0); },
        [&] { ObjectUtil::SetParent(gone, live); },
        [&] { ObjectUtil::SetParent(goneT, liveT); },
        [&] { ObjectUtil::AttachChild(gone, live); },
        [&] { ObjectUtil::AttachChild(live, gone); },
    };
    // Counted after the destruction, so any object a helper creates before it throws changes the
    // number.
    size_t objects = player->FindScene(player->ActiveSceneHandle())->all.size();
    for (size_t i = 0; i < std::size(helpers); ++i)
        EXPECT_THROW(helpers[i](), Engine::NullReferenceException) << "helper " << i;
    // Nothing was attached to or copied from the destroyed object.
    EXPECT_EQ(liveT->ChildCount(), 0);
    EXPECT_EQ(player->FindScene(player->ActiveSceneHandle())->all.size(), objects);
    // Has to be read before the next frame ends, while the destroyed transform's memory is still
    // there.
    EXPECT_EQ(goneT->Parent(), nullptr);
    // A destroyed parent is no parent: the child becomes a root object.
    SceneObject* moved = Make("Moved", live);
    // The destroyed object as a child throws in the table above, but as the new parent it counts
    // as null: Moved leaves Live and becomes a root.
    ObjectUtil::SetParent(moved, gone);
    EXPECT_EQ(moved->GetTransform().Parent(), nullptr);
    // The destroyed object's memory goes when a frame ends, so gone, goneT and goneRenderer must
    // not be used from here on. Nothing the helpers left behind may trip these frames.
    player->RunFrame(0.1);
    player->RunFrame(0.1);
}

// A negative, undefined or infinite speed gives no usable step. Both movers then leave the object
// where it is and report it as not arrived; positive infinity does not jump to the goal either.
TEST_F(ObjectUtilFixture, SpeedsThatCannotMoveMoveNothing) {
    SceneObject* o = Make("Mover");
    // Gives the frame a delta above zero, so that MoveToWorldPos stands still because of the speed
    // and not for lack of time.
    player->RunFrame(0.5);
    struct Case {
        float speed;
    } cases[] = {{-1}, {std::nanf("")}, {INFINITY}, {-INFINITY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        o->GetTransform().SetPosition({1, 2, 3});
        EXPECT_EQ(ObjectUtil::TryMove2Target(o, 5, 2, 3, c.speed, 0.5f), 1);
        // An exact comparison, which also catches a position turned into NaN, since NaN equals
        // nothing.
        EXPECT_EQ(o->GetTransform().Position(), (Vector3{1, 2, 3}));
        bool finish = true;
        ObjectUtil::MoveToWorldPos(o, c.speed, 5, 2, 3, finish);
        EXPECT_EQ(o->GetTransform().Position(), (Vector3{1, 2, 3}));
        EXPECT_FALSE(finish);
    }
    // Already there: arrived whatever the speed.
    EXPECT_EQ(ObjectUtil::TryMove2Target(o, 1, 2, 3, -1, 0.5f), 2);
}
