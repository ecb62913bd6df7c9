// The game-wide root object.
#include <gtest/gtest.h>

#include <filesystem>

#include "Engine/Log.h"
#include "Engine/EngineVersion.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "Engine/SpriteAtlasManager.h"
#include "FrameworkAOT/Utility/TivGame.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using Norvane::TivGame;
namespace fs = std::filesystem;

namespace {

// Each test chooses the build kind through Start() and reads the log back through capture. Members
// are destroyed in reverse order, so the player goes first, while the capture and the folder
// behind its paths still exist.
struct TivGameFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture capture;
    std::unique_ptr<Engine::Player> player;
    void SetUp() override { Norvane::RegisterUtilityTypes(); }
    void Start(bool debug) {
        auto c = ZKTest::ManualPlayerConfig(dir);
        c.isDebugBuild = debug;
        c.dataPath = (dir / "data").string();
        c.persistentDataPath = (dir / "persistent").string();
        c.temporaryCachePath = (dir / "cache").string();
        c.streamingAssetsPath = (dir / "streaming").string();
        c.device.deviceModel = "Model 7";
        player = std::make_unique<Engine::Player>(c);
    }
    std::vector<std::string> Bodies() {
        std::vector<std::string> out;
        for (const auto& m : capture.Messages(Engine::LogType::Log)) {
            EXPECT_EQ(m.substr(m.size() - 2), "\n\n");
            // A stamp such as "[12:34:56.7890]" takes 15 characters and the two line breaks 2, so
            // 17 are dropped; each message must be at least that long.
            out.push_back(m.substr(15, m.size() - 17));  // without "[HH:mm:ss.ffff]" and "\n\n"
        }
        return out;
    }
};

TEST_F(TivGameFixture, ADebugBuildWritesTheEnvironmentReport) {
    Start(true);
    fs::create_directories(dir / "streaming");
    // No frame runs in this test, so the report has to be written while the component is added;
    // the folder must lose its write right before that.
    fs::permissions(dir / "streaming", fs::perms::owner_read | fs::perms::owner_exec);
    auto root = Engine::SceneObject::Create("Game");
    auto* game = static_cast<TivGame*>(root->AddComponent(Engine::TypeRegistry::Find("Norvane.TivGame")));
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(TivGame::Instance(), game);
    // The superuser may write here despite the missing right. Asking the same function under the
    // same rights tells which answer the report must hold, True or False; after the next line the
    // rights are back and the answer could differ.
    bool rootCanIgnorePermissions = TivGame::HasWriteAccessToFolder((dir / "streaming").string());
    fs::permissions(dir / "streaming", fs::perms::owner_all);

    std::string rule(84, '=');
    std::string p = (dir / "persistent").string();
    std::vector<std::string> expected = {
        rule,
        "Application.platform = Android",
        "Application.dataPath = " + (dir / "data").string(),
        "Application.streamingAssetsPath = " + (dir / "streaming").string() +
            " , WritePermission: " + (rootCanIgnorePermissions ? "True" : "False"),
        "Application.persistentDataPath = " + p + " , WritePermission: True",
        "Application.temporaryCachePath = " + (dir / "cache").string() + " , WritePermission: True",
        std::string("Application.engineVersion = ") + Engine::EngineVersion(),
        "SystemInfo.deviceModel = Model 7",
        "SystemInfo.deviceUniqueIdentifier = 00000000000000000000000000000000",
        "SystemInfo.graphicsDeviceVersion = OpenGL ES 3.2",
        rule,
    };
    // Comparing the whole list also fails on an extra, missing or reordered line.
    EXPECT_EQ(Bodies(), expected);

    // Kept across scene changes; atlas requests are taken and left unanswered.
    EXPECT_EQ(root->GetScene().Name(), "DontDestroyOnLoad");
    bool answered = false;
    EXPECT_TRUE(Engine::SpriteAtlasManager::RequestAtlas("ui", [&](Engine::SpriteAtlas*) { answered = true; }));
    EXPECT_FALSE(answered);

    Engine::Object::DestroyImmediate(root.get());
    EXPECT_EQ(TivGame::Instance(), nullptr);
    // With the component gone the request must not reach the destroyed object, and an empty
    // callback is accepted too.
    EXPECT_NO_THROW(Engine::SpriteAtlasManager::RequestAtlas("ui", nullptr));
}

TEST_F(TivGameFixture, AReleaseBuildWritesNothing) {
    Start(false);
    auto root = Engine::SceneObject::Create("Game");
    auto* game = root->AddComponent<TivGame>();
    EXPECT_EQ(TivGame::Instance(), game);
    EXPECT_EQ(capture.Size(), 0u);
    auto second = Engine::SceneObject::Create("Game2");
    auto* secondGame = second->AddComponent<TivGame>();  // before Instance(): argument order is unspecified
    // The newest component takes over as the instance even though the first is still alive.
    EXPECT_EQ(TivGame::Instance(), secondGame);
}

// The probe needs no running player. It must clean up after itself in a real folder and must not
// create a missing one just to answer.
TEST(TivGameProbe, WriteAccessLeavesNothingBehind) {
    ZKTest::TempDir dir;
    EXPECT_TRUE(TivGame::HasWriteAccessToFolder(dir.Str()));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_FALSE(TivGame::HasWriteAccessToFolder((dir / "missing").string()));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
