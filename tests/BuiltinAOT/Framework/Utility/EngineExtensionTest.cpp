// Extensions on scene objects and transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Framework/Utility/EngineExtension.h"
#include "Engine/Scene.h"

using ZK::FW::EngineExtension;

namespace {
// Checks the scene-object and transform helpers by calling them on freshly created objects and
// reading the state back. The marker component has no behaviour and serves only as something to
// add and find, once its type has been registered in SetUp. The ground-plane helpers treat the
// second part of a 2D vector as z. The single-axis helpers are driven from a table that lists the
// complete expected transform, so a change to a neighbouring axis shows up too.
class Marker : public Engine::ScriptComponent {};
class EngineExtensionTest : public ZKTest::PlayerTest {
protected:
    // The base set-up runs first, then the marker is registered so that it can be looked up
    // through its type object as well.
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::RegisterType<Marker>("Test.Extension.Marker").Base<Engine::ScriptComponent>();
    }
};
}  // namespace

TEST_F(EngineExtensionTest, ComponentsLayersAndScenes) {
    auto root = Engine::SceneObject::Create("root");
    auto child = Engine::SceneObject::Create("child");
    child->GetTransform().SetParent(&root->GetTransform());
    // The child is switched off to show that setting the layer reaches inactive children too.
    child->SetActive(false);
    Marker* m = EngineExtension::GetOrAddComponent<Marker>(*root);
    // The second call must return the same component rather than add another, and the overload
    // taking a type object must agree with the template.
    EXPECT_EQ(EngineExtension::GetOrAddComponent<Marker>(*root), m);
    EXPECT_EQ(EngineExtension::GetOrAddComponent(*root, Engine::TypeOf<Marker>()), m);
    EngineExtension::SetLayerRecursively(*root, 5);
    EXPECT_EQ(root->Layer(), 5);
    EXPECT_EQ(child->Layer(), 5);

    EXPECT_FALSE(EngineExtension::InScene(root.get()));  // the player's unnamed start-up scene
    dir.Write("scenes/Named.scene.json", R"({"objects": [{"name": "placed"}]})");
    // An object placed by a scene with a name counts as being in a scene, unlike the root made by
    // hand above. Null is answered with false.
    Engine::SceneManager::LoadScene("Named");
    EXPECT_TRUE(EngineExtension::InScene(Engine::SceneObject::Find("placed")));
    EXPECT_FALSE(EngineExtension::InScene(nullptr));
}

TEST_F(EngineExtensionTest, PositionsAndLookAt2D) {
    auto object = Engine::SceneObject::Create("o");
    Engine::Transform& t = object->GetTransform();
    EngineExtension::SetPositionX(t, 3);
    EngineExtension::AddPositionZ(t, 2);
    EngineExtension::AddLocalScaleY(t, 1);
    // The object starts at the origin with scale 1, so setting x to 3 and adding 2 to z gives (3,
    // 0, 2), and adding 1 to the y scale gives 2.
    EXPECT_EQ(t.Position(), (Engine::Vector3{3, 0, 2}));
    EXPECT_EQ(t.LocalScale(), (Engine::Vector3{1, 2, 1}));
    // Drops y, so (1, 2, 3) becomes (1, 3). The way back takes the height as a separate argument
    // and puts it in the middle.
    EXPECT_EQ(EngineExtension::ToVector2({1, 2, 3}), (Engine::Vector2{1, 3}));
    EXPECT_EQ(EngineExtension::ToVector3({1, 3}, 9), (Engine::Vector3{1, 9, 3}));

    Engine::Quaternion before = t.Rotation();
    // The target equals the object's x and z, so there is no direction to face and the rotation
    // has to stay as it was.
    EngineExtension::LookAt2D(t, {3, 2});  // its own ground position
    EXPECT_EQ(t.Rotation(), before);
    // From (3, 2) to (4, 2) the direction is (1, 0), so the local forward axis, z, has to end up
    // pointing along world x.
    EngineExtension::LookAt2D(t, {4, 2});  // along +x
    Engine::Vector3 forward = t.Rotation().Rotate({0, 0, 1});
    EXPECT_NEAR(forward.x, 1, 1e-5);
    EXPECT_NEAR(forward.y, 0, 1e-5);
    EXPECT_NEAR(forward.z, 0, 1e-5);
    // Up must still be up, which shows that the object turned about the vertical axis without
    // tilting or rolling.
    Engine::Vector3 up = t.Rotation().Rotate({0, 1, 0});
    EXPECT_NEAR(up.y, 1, 1e-5);
}

TEST_F(EngineExtensionTest, EveryAxisHelperTouchesOnlyItsAxisInItsSpace) {
    using Fn = void (*)(Engine::Transform&, float);
    struct Case {
        // A plain function pointer is enough because all helpers in the table share one signature,
        // a transform and a float.
        Fn fn;
        const char* name;
        Engine::Vector3 world, local, scale;  // expected after fn(child, 4) from world (11,2,3), local (1,2,3), scale 1
    };
    const Case cases[] = {
        {EngineExtension::SetPositionX, "SetPositionX", {4, 2, 3}, {-6, 2, 3}, {1, 1, 1}},
        {EngineExtension::SetPositionY, "SetPositionY", {11, 4, 3}, {1, 4, 3}, {1, 1, 1}},
        {EngineExtension::SetPositionZ, "SetPositionZ", {11, 2, 4}, {1, 2, 4}, {1, 1, 1}},
        {EngineExtension::AddPositionX, "AddPositionX", {15, 2, 3}, {5, 2, 3}, {1, 1, 1}},
        {EngineExtension::AddPositionY, "AddPositionY", {11, 6, 3}, {1, 6, 3}, {1, 1, 1}},
        {EngineExtension::AddPositionZ, "AddPositionZ", {11, 2, 7}, {1, 2, 7}, {1, 1, 1}},
        {EngineExtension::SetLocalPositionX, "SetLocalPositionX", {14, 2, 3}, {4, 2, 3}, {1, 1, 1}},
        {EngineExtension::SetLocalPositionY, "SetLocalPositionY", {11, 4, 3}, {1, 4, 3}, {1, 1, 1}},
        {EngineExtension::SetLocalPositionZ, "SetLocalPositionZ", {11, 2, 4}, {1, 2, 4}, {1, 1, 1}},
        {EngineExtension::AddLocalPositionX, "AddLocalPositionX", {15, 2, 3}, {5, 2, 3}, {1, 1, 1}},
        {EngineExtension::AddLocalPositionY, "AddLocalPositionY", {11, 6, 3}, {1, 6, 3}, {1, 1, 1}},
        {EngineExtension::AddLocalPositionZ, "AddLocalPositionZ", {11, 2, 7}, {1, 2, 7}, {1, 1, 1}},
        {EngineExtension::SetLocalScaleX, "SetLocalScaleX", {11, 2, 3}, {1, 2, 3}, {4, 1, 1}},
        {EngineExtension::SetLocalScaleY, "SetLocalScaleY", {11, 2, 3}, {1, 2, 3}, {1, 4, 1}},
        {EngineExtension::SetLocalScaleZ, "SetLocalScaleZ", {11, 2, 3}, {1, 2, 3}, {1, 1, 4}},
        {EngineExtension::AddLocalScaleX, "AddLocalScaleX", {11, 2, 3}, {1, 2, 3}, {5, 1, 1}},
        {EngineExtension::AddLocalScaleY, "AddLocalScaleY", {11, 2, 3}, {1, 2, 3}, {1, 5, 1}},
        {EngineExtension::AddLocalScaleZ, "AddLocalScaleZ", {11, 2, 3}, {1, 2, 3}, {1, 1, 5}},
    };
    auto parent = Engine::SceneObject::Create("parent");
    // The offset of 10 separates the two spaces on x: local 1 is world 11. Setting world x to 4
    // therefore gives local -6, while setting local x to 4 gives world 14.
    parent->GetTransform().SetPosition({10, 0, 0});
    for (const Case& c : cases) {
        // Every case gets its own child, so no case starts from values changed by the one before.
        auto child = Engine::SceneObject::Create("child");
        Engine::Transform& t = child->GetTransform();
        t.SetParent(&parent->GetTransform(), false);
        // Set after parenting, so that (1, 2, 3) is relative to the parent and the world position
        // starts at (11, 2, 3).
        t.SetLocalPosition({1, 2, 3});
        c.fn(t, 4);
        // The values are small whole numbers that a float holds exactly, so no tolerance is
        // needed. The name in the message tells which table row failed.
        EXPECT_EQ(t.Position(), c.world) << c.name;
        EXPECT_EQ(t.LocalPosition(), c.local) << c.name;
        EXPECT_EQ(t.LocalScale(), c.scale) << c.name;
    }
}
