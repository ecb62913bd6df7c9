#pragma once
// Shared pieces of the bundle resource manager's tests: a packed content tree (two versions of "main" and
// "video"), three development content servers on it (the main content host and two backups), recording
// stand-ins for the launcher's services, and a player with the framework managers the bundle manager needs.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Resource/ResourceTestSupport.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IGameVersionService.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateView.h"
#include "support/NullHotUpdateView.h"
#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/PackageManifest.h"
#include "support/TempDir.h"

namespace BundleTest {

// Package "main" (prefix 123, built-in tag "builtin"):
//   common   Assets/Common/shared.txt (changes with the version)        builtin
//   ui       Assets/UI/Panel.prefab                                     builtin, needs common
//   conf     Assets/BundleResources/AssetsConf/dynamic_res_priority.txt builtin ("dyn_c" CR LF "dyn_b" LF LF "dyn_d")
//   scenes   Assets/Scenes/Battle.scene, Assets/Scenes/Town.scene       builtin, needs ui
//   dyn_a    Assets/DynamicRes/A/a.txt                                  needs dyn_base
//   dyn_base Assets/DynamicRes/Base/base.txt
//   dyn_b .. dyn_f  Assets/DynamicRes/<B..F>/<b..f>.txt
// Package "video" (raw files): intro (builtin) Video/intro.mp4, outro Video/outro.mp4.
struct BundleTree {
    ZKTest::TempDir dir{"zk-bundles"};
    Engine::Bundles::ManifestSignature::KeyPair keys;
    std::filesystem::path assets, cdn, app, data, appdata;

    BundleTree();
    // Packs this version into the content-network tree (or into `out`, for `platform`), and into the app
    // package when `writeApp`.
    void Pack(const std::string& version, bool writeApp, const std::string& platform = "Android",
              const std::filesystem::path& out = {});
    std::filesystem::path CacheFolder(const std::string& package = "main") const;
    // The bundle's record / file name in `version`'s manifest.
    Engine::Bundles::BundleInfo Bundle(const std::string& bundle, const std::string& version,
                                       const std::string& package = "main") const;
    std::string FileOf(const std::string& bundle, const std::string& version,
                       const std::string& package = "main") const;
    static std::string SharedText(const std::string& version) { return "shared text " + version; }
};

// The version service: versions in the data folder's files, the shipped version "1.0.0".
class TestVersionService : public ZK::Game::IGameVersionService {
public:
    explicit TestVersionService(std::filesystem::path data) : m_Data(std::move(data)) {}
    std::string inApp = "1.0.0";
    std::vector<std::string> calls;

    const ZK::Game::VersionCode& LocalVersion() const override;
    void SetLocalVersion(const ZK::Game::VersionCode& version) override { inApp = version.ToString(); }
    const ZK::Game::VersionCode& InAppVersion() const override;
    void SetInAppVersion(const ZK::Game::VersionCode& version) override { inApp = version.ToString(); }
    void FlushLocalVersion(const ZK::Game::VersionCode& version) override;
    void FlushPkgVersion(const ZK::Game::VersionCode& version) override;
    void RecoverLocalVersion() override;

private:
    std::filesystem::path m_Data;
    mutable ZK::Game::VersionCode m_Local, m_InApp;
};

// The hot-update view: records the alerts and answers them at once.
class TestHotUpdateView : public ZKTest::NullHotUpdateView {
public:
    std::vector<std::string> alerts;
    using NullHotUpdateView::AlertRetry;
    Engine::Task<bool> AlertRetry(std::string tips) override;
};

struct GuideEvent {
    std::string name, type, id;
};

class BundleFixture : public ZKTest::ResourceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A player with the registry driven, BaseMgr (player build: bundle mode and hot update on) and the bundle
    // manager on its own object; runs one frame for the start hooks.
    ZK::Game::BundleResourceMgr& StartManager();
    // Runs frames (0.1 s of game time each, 1 ms of real time apart) until `done`; false after `seconds` of
    // real time.
    bool Pump(const std::function<bool()>& done, double seconds = 30);
    // Init, run to its end; the test fails when it does not end.
    bool InitAndWait(ZK::FW::IResourceMgr::EVerifyLevel level = ZK::FW::IResourceMgr::EVerifyLevel::Middle);
    template <class T>
    T Await(Engine::Task<T>& task, double seconds = 30) {
        EXPECT_TRUE(Pump([&] { return task.IsCompleted(); }, seconds));
        return task.GetResult();
    }
    void WriteDataFile(const std::string& name, const std::string& text) const;
    std::string ReadDataFile(const std::string& name) const;
    std::vector<std::string> EngineLines(Engine::LogType type, const std::string& fragment) const;
    size_t CdnSwitches(const std::string& fileName) const;

    BundleTree tree;
    std::array<std::unique_ptr<Engine::Bundles::DevContentServer>, 3> servers;
    std::shared_ptr<TestVersionService> versions;
    std::shared_ptr<TestHotUpdateView> view = std::make_shared<TestHotUpdateView>();
    std::vector<GuideEvent> guideEvents;
    std::vector<std::string> nativeLogs;
    ZK::Game::BundleResourceMgr* mgr = nullptr;
};

}  // namespace BundleTest
