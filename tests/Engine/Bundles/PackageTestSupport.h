#pragma once
// Shared pieces of the package tests: a packed tree with every asset type, a player on it, a remote-address
// service and a bundle-file opener like the ones the system gives, and a pump that runs frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/IBundleFileOpener.h"
#include "Engine/Bundles/IRemoteServices.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/Component.h"
#include "Engine/Player.h"
#include "support/TempDir.h"
#include "BundleTestSupport.h"

namespace PackageTest {

// A component the test prefabs and scenes carry: records Awake with the fields it saw.
class Counter : public Engine::ScriptComponent {
public:
    std::string label;
    int number = 0;
    int numberAtAwake = -1;
    void DeclareFields(Engine::Fields& f) override {
        f.Field("label", label);
        f.Field("number", number);
    }
    void Awake() override { numberAtAwake = number; }
};
void RegisterTestTypes();

// Package "main" (prefix 123, built-in tag "builtin"):
//   common  Assets/Common/shared.txt (TextAsset), Assets/Common/blob.bin   builtin
//   ui      Assets/UI/Panel.prefab, Assets/UI/Broken.prefab               builtin, needs common
//   scenes  Assets/Scenes/Battle.scene, Assets/Scenes/Town.scene          tag dlc, needs ui
//   level1  Assets/Levels/1/map.bin                                       needs ui
//   level2  Assets/Levels/2/notes.txt, Assets/Levels/2/map.bin            tag dlc, needs ui
// Package "video" (raw files, extensions kept): intro (builtin) Video/intro.mp4, outro Video/outro.mp4.
struct PackageTree : BundleTest::TreeLayout {
    PackageTree();
    // Packs this version; the shared text and the level maps change with the version.
    void Pack(const std::string& version, bool writeApp = true);
    static std::string LevelMap(const std::string& version);
    Engine::PlayerConfig Config() const;
};

// Answers "<host for the try>/<file>", the hosts taken in turn by the number of earlier failures.
class Remote : public Engine::Bundles::IRemoteServices {
public:
    struct Call {
        std::string file;
        int retry;
        std::string url;
    };
    std::vector<std::string> hosts;
    std::vector<Call> calls;
    bool offMainThread = false;
    std::string GetRemoteURL(const std::string& fileName, int retryCount) override;
    std::vector<int> RetriesOf(const std::string& fileName) const;
};

// Opens at byte offset 123 with the CRC checked, as the system's opener of "main" does; counts what it opens.
class OffsetOpener : public Engine::Bundles::IBundleFileOpener {
public:
    std::vector<std::string> syncOpens, asyncOpens;  // bundle names
    std::vector<uint32_t> crcs;
    Engine::Bundles::BundleOpenResult LoadAssetBundle(const Engine::Bundles::BundleFileInfo& info) override;
    Engine::Bundles::BundleOpenResult LoadAssetBundleAsync(const Engine::Bundles::BundleFileInfo& info) override;
    std::string ReadFileData(const Engine::Bundles::BundleFileInfo&) override;
    std::string ReadFileText(const Engine::Bundles::BundleFileInfo&) override;
    int Opens(const std::string& bundle) const;
};

// Runs frames (1/60 s of game time each, about 1 ms of real time apart) until `done` holds; false when
// `seconds` of real time pass first.
bool Pump(Engine::Player& player, const std::function<bool()>& done, double seconds = 30);

// A player on a packed tree, the development server on it, and the package system started.
class Fixture : public ::testing::Test {
protected:
    PackageTree tree;
    Engine::Bundles::DevContentServer server{tree.cdn};
    std::unique_ptr<Engine::Player> player;
    std::shared_ptr<Remote> remote = std::make_shared<Remote>();
    std::shared_ptr<OffsetOpener> opener = std::make_shared<OffsetOpener>();

    void SetUp() override;
    void TearDown() override;

    // Host mode as the system sets it up: the cache with the remote service, the built-in file system with
    // "COPY_BUILDIN_PACKAGE_MANIFEST"; "main" gets the opener, "video" keeps file extensions.
    Engine::Bundles::InitializeParameters Host(const std::string& package,
                                               Engine::Bundles::EVerifyLevel level = Engine::Bundles::EVerifyLevel::Middle);
    Engine::Bundles::InitializeParameters Offline(const std::string& package);
    // Creates and initialises a package; the test fails when the initialisation does.
    std::shared_ptr<Engine::Bundles::ResourcePackage> Start(const std::string& package,
                                                            Engine::Bundles::InitializeParameters parameters);
    // Destroys the package system and starts it again (the system's DeInit and Init).
    void Restart();
    bool Wait(const std::shared_ptr<Engine::Bundles::AsyncOperationBase>& operation, double seconds = 30);
};

}  // namespace PackageTest
