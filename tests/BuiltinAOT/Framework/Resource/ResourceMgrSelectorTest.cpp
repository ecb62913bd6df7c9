// The resource-manager selector in a launch scene: which loader object it activates, hence which resource
// manager registers, in a player build and in the editor.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Resource/EditorModeResourceMgr.h"
#include "BuiltinAOT/Framework/Resource/ResourceMgrSelector.h"
#include "BuiltinAOT/Framework/Resource/ResourceTestSupport.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"
#include "Engine/Scene.h"

using namespace ZK::FW;

namespace {

// Each test loads a generated launch scene into a fresh player, then checks which loader object is
// active and which manager the registry returns. Both loaders are written into the scene as
// inactive, so one that is active after loading was switched on by the selector. Platform and
// editor flag come from the player configuration, the bundle switch from the BaseMgr fields in the
// scene text. Load ties these together in a fixed order and hands back the selector, while Active
// asks the registry.
std::string LaunchScene(bool sceneBundleMode, bool withBaseMgr = true) {
    std::string baseMgr = withBaseMgr ? R"({"type": "ZK.FW.BaseMgr", "fields": {"EnableBundleMode": )" +
                                            std::string(sceneBundleMode ? "true" : "false") + "}},"
                                      : "";
    return R"({"name": "Launch", "objects": [
      {"name": "Framework", "components": [)" +
           baseMgr + R"(
         {"type": "ZK.FW.ResourceMgrSelector",
          "fields": {"editorResLoader": "Framework/EditorResLoader", "bundleResLoader": "Framework/BundleResLoader"}}],
       "children": [
         {"name": "EditorResLoader", "active": false, "components": [{"type": "ZK.FW.EditorModeResourceMgr"}]},
         {"name": "BundleResLoader", "active": false, "components": [{"type": "ZK.Game.BundleResourceMgr"}]}]}]})";
}

class ResourceMgrSelectorTest : public ZKTest::ResourceTest {
protected:
    // The configuration is filled in before StartPlayer because the player is constructed from it,
    // and the scene file has to exist before LoadScene reads it. A second call in one test
    // destroys the former player first, so a selector pointer from an earlier call must not be
    // used afterwards. Returns null when the scene has no Framework object or that object has no
    // selector.
    ResourceMgrSelector* Load(bool editor, bool sceneBundleMode, bool withBaseMgr = true) {
        config.isEditor = editor;
        config.platform = editor ? Engine::RuntimePlatform::LinuxEditor : Engine::RuntimePlatform::Android;
        dir.Write("scenes/Launch.scene.json", LaunchScene(sceneBundleMode, withBaseMgr));
        StartPlayer();
        Engine::SceneManager::LoadScene("Launch");
        Engine::SceneObject* framework = Engine::SceneObject::Find("Framework");
        return framework ? framework->GetComponent<ResourceMgrSelector>() : nullptr;
    }
    static IResourceMgr* Active() { return FrameworkManagerManager::GetManager<IResourceMgr>(); }
};

TEST_F(ResourceMgrSelectorTest, APlayerBuildKeepsTheBundleManagerWhateverTheSceneSays) {
    // The scene switches bundle mode off here, yet the bundle loader is still expected to win,
    // because the player is not an editor.
    ResourceMgrSelector* selector = Load(false, false);
    ASSERT_NE(selector, nullptr);
    EXPECT_FALSE(selector->EditorResLoader()->ActiveSelf());
    EXPECT_TRUE(selector->BundleResLoader()->ActiveSelf());
    ASSERT_NE(Active(), nullptr);
    EXPECT_NE(dynamic_cast<ZK::Game::BundleResourceMgr*>(Active()), nullptr);
    EXPECT_EQ(FrameworkManagerManager::GetManager<EditorModeResourceMgr>(), nullptr) << "never registered";
    // Found by its interface's registered type too, as the launcher looks it up.
    EXPECT_EQ(dynamic_cast<IResourceMgr*>(FrameworkManagerManager::GetManager(Engine::TypeOf<IResourceMgr>())),
              Active());
    player->RunFrame(0.1);
    EXPECT_TRUE(Active()->AssetBundleMode());
}

TEST_F(ResourceMgrSelectorTest, TheEditorFollowsTheBundleModeSwitch) {
    Load(true, false);
    EXPECT_NE(dynamic_cast<EditorModeResourceMgr*>(Active()), nullptr);
    // The look-up by concrete class shows that the other manager is absent, not merely hidden
    // behind the one found through the interface.
    EXPECT_EQ(FrameworkManagerManager::GetManager<ZK::Game::BundleResourceMgr>(), nullptr);
    EXPECT_FALSE(Active()->AssetBundleMode());

    // Same editor configuration, only the scene's switch differs, so the change of manager can
    // come from nothing else.
    Load(true, true);
    EXPECT_NE(dynamic_cast<ZK::Game::BundleResourceMgr*>(Active()), nullptr);
    player->RunFrame(0.1);
    EXPECT_TRUE(Active()->AssetBundleMode()) << "the editor's bundle mode";
}

TEST_F(ResourceMgrSelectorTest, SwitchingTwiceLeavesExactlyOneLoaderActive) {
    ResourceMgrSelector* selector = Load(true, false);
    // False selects the bundle loader and true the editor one. The scene starts in editor mode, so
    // this goes to bundle, back to editor, and later to bundle again, checking both objects after
    // the last two switches.
    selector->SetResMode(false);
    selector->SetResMode(true);
    EXPECT_TRUE(selector->EditorResLoader()->ActiveSelf());
    EXPECT_FALSE(selector->BundleResLoader()->ActiveSelf());
    selector->SetResMode(false);
    EXPECT_FALSE(selector->EditorResLoader()->ActiveSelf());
    EXPECT_TRUE(selector->BundleResLoader()->ActiveSelf());
}

TEST_F(ResourceMgrSelectorTest, WithoutBaseMgrNothingIsActivated) {
    ResourceMgrSelector* selector = Load(false, true, false);
    ASSERT_NE(selector, nullptr);
    // The exception ends up in the engine log and does not escape LoadScene, which is why the
    // selector can still be fetched and inspected.
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Exception, "BaseMgr is invalid."));
    EXPECT_FALSE(selector->BundleResLoader()->ActiveSelf());
    EXPECT_FALSE(selector->EditorResLoader()->ActiveSelf());
    EXPECT_EQ(Active(), nullptr);
}

}  // namespace
