// Extensions on scene objects and transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Framework/Utility/EngineExtension.h"
#include "Engine/Scene.h"

using ZK::FW::EngineExtension;

namespace {
class Marker : public Engine::ScriptComponent {};
class EngineExtensionTest : public ZKTest::PlayerTest {
protected:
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
    child->SetActive(false);
    Marker* m = EngineExtension::GetOrAddComponent<Marker>(*root);
    EXPECT_EQ(EngineExtension::GetOrAddComponent<Marker>(*root), m);
    EXPECT_EQ(EngineExtension::GetOrAddComponent(*root, Engine::TypeOf<Marker>()), m);
    EngineExtension::SetLayerRecursively(*root, 5);
    EXPECT_EQ(root->Layer(), 5);
    EXPECT_EQ(child->Layer(), 5);

    EXPECT_FALSE(EngineExtension::InScene(root.get()));  // the player's unnamed start-up scene
    dir.Write("scenes/Named.scene.json", R"({"objects": [{"name": "placed"}]})");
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
    EXPECT_EQ(t.Position(), (Engine::Vector3{3, 0, 2}));
    EXPECT_EQ(t.LocalScale(), (Engine::Vector3{1, 2, 1}));
    EXPECT_EQ(EngineExtension::ToVector2({1, 2, 3}), (Engine::Vector2{1, 3}));
    EXPECT_EQ(EngineExtension::ToVector3({1, 3}, 9), (Engine::Vector3{1, 9, 3}));

    Engine::Quaternion before = t.Rotation();
    EngineExtension::LookAt2D(t, {3, 2});  // its own ground position
    EXPECT_EQ(t.Rotation(), before);
    EngineExtension::LookAt2D(t, {4, 2});  // along +x
    Engine::Vector3 forward = t.Rotation().Rotate({0, 0, 1});
    EXPECT_NEAR(forward.x, 1, 1e-5);
    EXPECT_NEAR(forward.y, 0, 1e-5);
    EXPECT_NEAR(forward.z, 0, 1e-5);
    Engine::Vector3 up = t.Rotation().Rotate({0, 1, 0});
    EXPECT_NEAR(up.y, 1, 1e-5);
}
