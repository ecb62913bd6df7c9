// The package system: start, destroy and start again, packages by name, platform names.
#include <gtest/gtest.h>

#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/Task.h"
#include "Engine/TextAsset.h"
#include "PackageTestSupport.h"

using namespace Engine::Bundles;
using PackageTest::Fixture;

namespace {

class PackageSystemTest : public Fixture {};

// Takes the operation by value, so the coroutine's own frame holds a share of it while suspended;
// with a reference it could dangle once the caller lets go.
Engine::Task<std::string> AwaitInitialisation(std::shared_ptr<InitializationOperation> op) {
    co_await *op;
    co_return op->Error();
}

TEST_F(PackageSystemTest, StartsDestroysAndStartsAgain) {
    auto main = PackageSystem::CreatePackage("main");
    auto video = PackageSystem::CreatePackage("video");
    // A name already in use and a name with path parts are both refused by exception, while
    // looking up an unknown name a few lines down only gives null.
    EXPECT_THROW(PackageSystem::CreatePackage("main"), BundleError);
    EXPECT_THROW(PackageSystem::CreatePackage("../main"), BundleError);
    EXPECT_EQ(PackageSystem::GetPackage("main"), main);
    EXPECT_EQ(PackageSystem::GetPackage("video"), video);
    EXPECT_EQ(PackageSystem::GetPackage("none"), nullptr);
    PackageSystem::SetDefaultPackage(main);
    EXPECT_EQ(PackageSystem::DefaultPackage(), main);
    PackageSystem::SetForceSyncLoadBundle(true);

    // An initialisation still running when the system goes fails, and the task awaiting it resumes.
    auto op = main->InitializeAsync(Host("main"));
    // The operation must still be running here, or Destroy below would have nothing to interrupt
    // and the awaiting task would prove nothing.
    EXPECT_EQ(op->Status(), EOperationStatus::Processing);
    auto waiting = AwaitInitialisation(op);
    PackageSystem::Destroy();
    EXPECT_FALSE(PackageSystem::IsInitialized());
    EXPECT_EQ(PackageSystem::GetPackage("main"), nullptr);
    EXPECT_EQ(PackageSystem::DefaultPackage(), nullptr);
    EXPECT_FALSE(PackageSystem::ForceSyncLoadBundle());
    EXPECT_THROW(PackageSystem::CreatePackage("main"), BundleError);
    // Only the package system is gone. The player still runs, and its frames carry the suspended
    // task to its end, so the error can be read without blocking.
    ASSERT_TRUE(PackageTest::Pump(*player, [&] { return waiting.IsCompleted(); }));
    EXPECT_EQ(waiting.GetResult(), "package main was destroyed");
    // The test's own pointer keeps the destroyed package object alive. Calls on it don't throw:
    // they hand back an operation that ends with the error, which the caller sees by waiting as
    // usual.
    auto late = main->UpdatePackageManifestAsync("1.0.0");
    ASSERT_TRUE(Wait(late));
    EXPECT_EQ(late->Error(), "package main was destroyed");
    auto refused = main->CreateResourceDownloader(4, 3);
    refused->Begin();
    ASSERT_TRUE(Wait(refused));
    EXPECT_EQ(refused->Error(), "package main was destroyed");

    // Started again in the same process, it serves as new.
    PackageSystem::Initialize();
    // The old package is still held by main, so the new object can't reuse its address and the
    // comparison below is a true test of identity.
    auto again = Start("main", Host("main"));
    EXPECT_NE(again, main);
    EXPECT_EQ(again->GetPackageVersion(), "1.0.0");
    auto text = again->LoadAssetSync<Engine::TextAsset>("Assets/Common/shared.txt");
    EXPECT_EQ(text->Status(), EOperationStatus::Succeeded) << text->Error();
}

TEST(PackageSystemPlatform, NamesFollowThePlayer) {
    struct Case {
        Engine::RuntimePlatform platform;
        bool editor;
        const char* name;
    };
    // The editor cases show that two things lead to "Unknown": an editor platform by itself, and
    // the editor flag even when the platform is a known one such as Android.
    const Case cases[] = {
        {Engine::RuntimePlatform::Android, false, "Android"},
        {Engine::RuntimePlatform::IPhonePlayer, false, "iOS"},
        {Engine::RuntimePlatform::WindowsPlayer, false, "Windows"},
        {Engine::RuntimePlatform::OSXPlayer, false, "macOS"},
        {Engine::RuntimePlatform::LinuxPlayer, false, "Linux"},
        {Engine::RuntimePlatform::WebGLPlayer, false, "WebGL"},
        {Engine::RuntimePlatform::LinuxEditor, false, "Unknown"},
        {Engine::RuntimePlatform::Android, true, "Unknown"},
    };
    ZKTest::TempDir dir("zk-platform");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::PlayerConfig config;
        config.manualClock = true;
        config.platform = c.platform;
        config.isEditor = c.editor;
        config.dataPath = (dir / "data").string();
        config.persistentDataPath = (dir / "persistent").string();
        config.temporaryCachePath = (dir / "cache").string();
        // Each case builds its own player, which is destroyed at the end of the pass before the
        // next is made. PlatformName takes no argument, so its answer has to follow the player
        // that exists at that moment.
        Engine::Player player(config);
        EXPECT_EQ(PackageSystem::PlatformName(), c.name);
        // The platform name is also a folder: for WindowsPlayer the root is
        // <data>/BundleSimulation/Bundles/Windows/video.
        EXPECT_EQ(PackageSystem::SimulateBuildRoot("video"),
                  std::filesystem::path(config.dataPath) / "BundleSimulation" / "Bundles" / c.name / "video");
    }
}

}  // namespace
