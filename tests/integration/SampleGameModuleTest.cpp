// The sample game module as the build packs it: its metadata descriptor passes against this host, its image
// loads through the module runtime, and GameApp's Init and DeInit use the framework and undo what they did.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt32.h"
#include "BuiltinAOT/Framework/Base/Variable/VarString.h"
#include "BuiltinAOT/Framework/DataNode/DataNodeManager.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "Engine/Bundles/FileSystemParameters.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/InitializeParameters.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/TextAsset.h"
#include "Engine/EngineTypes.h"
#include "Engine/HotCode/AotMetadata.h"
#include "Engine/HotCode/ModuleRuntime.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "FrameworkAOT/Utility/NativeLuaLibrary.h"
#include "support/OwnProcess.h"
#include "support/TestPlayer.h"

using namespace Engine::HotCode;

namespace {

// Reads in binary mode, so the image keeps its exact bytes for hashing and comparing. A missing or
// empty file is a non-fatal failure that names the path, and the caller goes on with an empty
// string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << path;
    return s.str();
}

// Builds a path into one version's unpacked assets: "1.0.0" with "AOT/ZKFramework.dll.bytes" gives
// /1.0.0/assets/Assets/BundleResources/HotCode/AOT/ZKFramework.dll.bytes below the sample folder.
std::string HotCode(const std::string& version, const std::string& rest) {
    return std::string(ZK_SAMPLE_HOTCODE_DIR) + "/" + version + "/assets/Assets/BundleResources/HotCode/" + rest;
}

// Gives each test a manually stepped player with the two framework components GameApp works on,
// the event manager and the data nodes. A test loads an image with LoadGame, drives it through
// Call, and reads the effects back through events, nodes and captured stdout.
class SampleGameModule : public ::testing::Test {
protected:
    void SetUp() override {
        // Engine and framework types are registered before any component is created and before a
        // module that uses them is loaded.
        Engine::RegisterEngineTypes();
        ZK::FW::RegisterFrameworkTypes();
        // Init runs Lua, as its "Lua says" output shows, so the library's path is set before any
        // test can call it.
        Norvane::NativeLuaLibrary::SetPath(ZK_NATIVE_LUA_LIB);
        auto config = ZKTest::ManualPlayerConfig(dir);
        config.platform = Engine::RuntimePlatform::Android;
        config.streamingAssetsPath = std::string(ZK_SAMPLE_HOTCODE_DIR) + "/app";  // the app package's copy
        player = std::make_unique<Engine::Player>(config);
        auto object = Engine::SceneObject::Create("Framework");
        events = object->AddComponent<ZK::FW::EventManager>();
        nodes = object->AddComponent<ZK::FW::DataNodeManager>();
    }
    void TearDown() override {
        // Only the test that opens the app package initializes the package system, hence the
        // check. It is shut down while the player still exists.
        if (Engine::Bundles::PackageSystem::IsInitialized()) Engine::Bundles::PackageSystem::Destroy();
        player.reset();
    }

    // Both versions load under the same module name, which is what makes a second, different image
    // conflict with the first. The hash is taken from the bytes just read, so it always matches
    // the image here.
    ModuleLoadResult LoadGame(const std::string& version) {
        const std::string image = Read(HotCode(version, "HotUpdate/Assembly-Game.dll.bytes"));
        return ModuleRuntime::Load("Assembly-Game", image, Engine::Bundles::HashStream::Sha256Hex(image));
    }
    // Finds GameApp by name in the type registry, so a module must have been loaded first. The
    // assembly check shows that the type comes from the module and not from the host. A failed
    // assertion returns from this helper only, and the calling test runs on.
    static void Call(const char* method) {
        const Engine::Type* app = Engine::TypeRegistry::Find("ZK.Game.GameApp");
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(app->AssemblyName(), "Assembly-Game");
        const auto* m = app->GetStaticMethod(method);
        ASSERT_NE(m, nullptr) << method;
        (*m)();
    }
    // Gives "(none)" for a missing node as well as for one without a string, so a comparison fails
    // with readable text instead of following a null pointer.
    std::string Text(const char* path) {
        auto* v = nodes->GetData<ZK::FW::VarString>(path);
        return v && v->Value() ? *v->Value() : "(none)";
    }

    ZKTest::TempDir dir;
    std::unique_ptr<Engine::Player> player;
    ZK::FW::EventManager* events = nullptr;
    ZK::FW::DataNodeManager* nodes = nullptr;
};

}  // namespace

TEST_F(SampleGameModule, ItsMetadataDescriptorPassesAgainstThisHost) {
    for (const char* version : {"1.0.0", "1.0.1"}) {
        const auto r = AotMetadata::Check(Read(HotCode(version, "AOT/ZKFramework.dll.bytes")));
        EXPECT_EQ(r.code, AotMetadata::kOk) << version << ": " << r.detail;
        EXPECT_EQ(r.assembly, "ZKFramework");
    }
}

TEST_F(SampleGameModule, InitUsesTheFrameworkDeInitUndoesItAndARestartRunsTheSameCode) {
    // A process of its own: "Assembly-Game" loads once per process, and this test loads 1.0.0.
    ZKTest::InOwnProcess([&] {
        auto game = LoadGame("1.0.0");
        ASSERT_TRUE(game) << game.Error().Message();

        // Capturing starts after the load, so the text searched below comes from Init alone.
        testing::internal::CaptureStdout();
        Call("Init");
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("[Assembly-Game 1.0.0] Init #1"), std::string::npos) << said;
        EXPECT_NE(said.find("event GameStarted handled (Init #1)"), std::string::npos) << said;
        EXPECT_NE(said.find(R"(Lua says {)"), std::string::npos) << said;
        EXPECT_NE(said.find(R"("version":"1.0.0")"), std::string::npos) << said;
        EXPECT_EQ(Text("Game.Version"), "1.0.0");
        EXPECT_EQ(events->EventHandlerCount(), 1);

        Call("DeInit");
        // Looking up the parent "Game" shows that the whole branch is gone, not just Game.Version
        // below it.
        EXPECT_EQ(nodes->GetNode("Game"), nullptr);
        EXPECT_EQ(events->EventHandlerCount(), 0);

        // A restart: Init again on the module already loaded; its counter keeps counting.
        EXPECT_EQ(LoadGame("1.0.0").Get(), game.Get());
        Call("Init");
        auto* count = nodes->GetData<ZK::FW::VarInt32>("Game.InitCount");
        ASSERT_NE(count, nullptr);
        // The first Init counted 1 and DeInit did not reset it, so the second one on the same
        // loaded code gives 2.
        EXPECT_EQ(count->Value(), 2);
        Call("DeInit");

        // The update's image cannot replace loaded code in this process.
        auto update = LoadGame("1.0.1");
        ASSERT_FALSE(update);
        // The error kind matters: the load must be refused because other code already holds the
        // name, not because the 1.0.1 image is bad. The next test loads that image on its own.
        EXPECT_EQ(update.Error().Kind(), EHotCodeError::AlreadyLoadedOther);
    });
}

TEST_F(SampleGameModule, TheUpdateIsTheSecondVersion) {
    // A process of its own: "Assembly-Game" loads once per process, and this test loads 1.0.1.
    ZKTest::InOwnProcess([&] {
        auto game = LoadGame("1.0.1");
        ASSERT_TRUE(game) << game.Error().Message();
        testing::internal::CaptureStdout();
        Call("Init");
        Call("DeInit");
        const std::string said = testing::internal::GetCapturedStdout();
        // In a fresh process the counter starts over, so 1.0.1 reports Init #1.
        EXPECT_NE(said.find("[Assembly-Game 1.0.1] Init #1"), std::string::npos) << said;
    });
}

TEST_F(SampleGameModule, TheAppPackageCarriesTheModuleAndItsManifestByteForByte) {
    using namespace Engine::Bundles;
    PackageSystem::Initialize();
    auto main = PackageSystem::CreatePackage("main");
    auto init = main->InitializeAsync(
        InitializeParameters::OfflinePlayMode(FileSystemParameters::CreateDefaultBuildinFileSystemParameters()));
    // The package reads its files on the thread pool: frames run until it has them (30 s at most).
    for (int i = 0; i < 30000 && !init->IsDone(); ++i) {
        player->RunFrame(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // This also catches a loop that ran out of tries, since an operation still in progress has not
    // succeeded.
    ASSERT_EQ(init->Status(), EOperationStatus::Succeeded) << init->Error();

    auto manifest = main->LoadAssetSync<Engine::TextAsset>("Assets/BundleResources/HotCode/HotCodeManifest.json");
    ASSERT_EQ(manifest->Status(), EOperationStatus::Succeeded) << manifest->Error();
    // The search is for exact text, so the space after the colon counts: a manifest written with
    // other spacing would fail even with equal content.
    EXPECT_NE(manifest->GetAssetObject<Engine::TextAsset>()->text().find(R"("HotUpdateAssemblies": ["Assembly-Game"])"),
              std::string::npos);
    auto image = main->LoadAssetSync<Engine::TextAsset>("Assets/BundleResources/HotCode/HotUpdate/Assembly-Game.dll.bytes");
    ASSERT_EQ(image->Status(), EOperationStatus::Succeeded) << image->Error();
    const std::string bytes = image->GetAssetObject<Engine::TextAsset>()->bytes();
    // The app package holds the first version, so its image is compared with the 1.0.0 build.
    const std::string built = Read(HotCode("1.0.0", "HotUpdate/Assembly-Game.dll.bytes"));
    ASSERT_EQ(bytes.size(), built.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary images, as
    // EXPECT_EQ would.
    EXPECT_TRUE(bytes == built);
    // The image comes from the package but the hash from the built file, so the load ties the two
    // together. It runs in the test's own process, which works because the other loading tests use
    // separate processes.
    auto game = ModuleRuntime::Load("Assembly-Game", bytes, Engine::Bundles::HashStream::Sha256Hex(built));
    ASSERT_TRUE(game) << game.Error().Message();
    EXPECT_EQ(game.Get()->SoName(), "Assembly-Game.so");
}
