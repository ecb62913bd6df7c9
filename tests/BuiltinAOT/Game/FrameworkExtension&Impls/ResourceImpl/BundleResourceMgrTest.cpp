// The bundle resource manager's start-up: the cache-version check, both packages at the local version in host
// mode, the manifest-update loop with its silent retries and alerts, the verify level, DeInit, and the end of
// the loop when the package system goes.
#include <gtest/gtest.h>

#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"
#include "BundleTestSupport.h"
#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/NetworkReachability.h"
#include "Engine/TextAsset.h"

using namespace BundleTest;
using ZK::FW::IResourceMgr;
namespace fs = std::filesystem;

namespace {

// Runs Init of the bundle manager against packed files on disk and local content servers, then
// judges it by the files left behind, the logs, the recorded service calls and the server request
// counts. A test prepares its state first: it packs versions, writes the two version files and
// adds server faults. StartManager then creates the player and the manager, and Init is driven
// frame by frame until its task completes. That order matters because Init acts on the version
// files it finds. Tests that call Init twice on one manager call DeInit in between.
class BundleResourceMgrTest : public BundleFixture {};

// Neither version file exists here, so Init has to take the version from the version service,
// whose shipped version is 1.0.0. The tree's constructor packed that version into the app package,
// so both packages can start from local files.
TEST_F(BundleResourceMgrTest, AFreshInstallStartsAtTheShippedVersion) {
    StartManager();
    EXPECT_TRUE(mgr->AssetBundleMode()) << "always in a player";
    EXPECT_EQ(mgr->DownloadDynamicResMaxThread(), 4) << "Wi-Fi";
    ASSERT_TRUE(InitAndWait());
    // Both version files hold the shipped version before any package started.
    EXPECT_EQ(versions->calls, (std::vector<std::string>{"FlushPkgVersion 1.0.0", "FlushLocalVersion 1.0.0"}));
    EXPECT_EQ(ReadDataFile("transform_version.txt"), "1.0.0");
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.0");
    ASSERT_TRUE(mgr->Package());
    ASSERT_TRUE(mgr->VideoPackage());
    EXPECT_EQ(mgr->Package()->GetPackageVersion(), "1.0.0");
    EXPECT_EQ(mgr->VideoPackage()->GetPackageVersion(), "1.0.0");
    EXPECT_EQ(Engine::Bundles::PackageSystem::DefaultPackage(), mgr->Package());
    // DefaultPackage and this switch belong to the package system rather than to the manager, so
    // they show that Init also sets up the shared state.
    EXPECT_TRUE(Engine::Bundles::PackageSystem::ForceSyncLoadBundle());
    EXPECT_EQ(mgr->GetResRootInPersistentDataPath(), (tree.data / "Bundles" / "Android").string());
    // The shipped manifest went into the cache; the assets load from the app package.
    EXPECT_TRUE(fs::exists(tree.CacheFolder() / "ManifestFiles" / "main_1.0.0.manifest"));
    auto shared = mgr->LoadAsset<Engine::TextAsset>("Assets/Common/shared.txt");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->text(), BundleTree::SharedText("1.0.0"));
    EXPECT_EQ(engineLog.Count(Engine::LogType::Error), 0u);
}

// transform_version.txt matches the shipped 1.0.0, which marks the cache as belonging to this
// install. Init therefore follows version.txt to 1.0.1. That version was packed without the app
// package, so its manifest can only come from a server.
TEST_F(BundleResourceMgrTest, TheLocalVersionOfThisInstallIsKeptAndUpdatedFromTheNetwork) {
    tree.Pack("1.0.1", false);
    WriteDataFile("transform_version.txt", "1.0.0");
    WriteDataFile("version.txt", "1.0.1");
    StartManager();
    ASSERT_TRUE(InitAndWait());
    EXPECT_TRUE(versions->calls.empty()) << "this install's cache: nothing reset";
    EXPECT_EQ(mgr->Package()->GetPackageVersion(), "1.0.1");
    EXPECT_EQ(mgr->VideoPackage()->GetPackageVersion(), "1.0.1");
    // One request on the first host means the manifest was fetched once and no retry was needed.
    EXPECT_EQ(servers[0]->RequestCount("main_1.0.1.manifest"), 1u);
    // The changed bundle is not on the device yet.
    EXPECT_TRUE(mgr->IsNeedDownloadFromRemote("Assets/Common/shared.txt"));
}

// Here version.txt names 1.0.1, which the servers do have, so the fall back to 1.0.0 can only come
// from the mismatch between 0.9.0 and 1.0.0 in transform_version.txt.
TEST_F(BundleResourceMgrTest, AnotherAppVersionsCacheIsResetToTheShippedVersion) {
    tree.Pack("1.0.1", false);
    WriteDataFile("transform_version.txt", "0.9.0");
    WriteDataFile("version.txt", "1.0.1");
    StartManager();
    ASSERT_TRUE(InitAndWait());
    EXPECT_EQ(versions->calls, (std::vector<std::string>{"FlushPkgVersion 1.0.0", "FlushLocalVersion 1.0.0"}));
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.0");
    EXPECT_EQ(mgr->Package()->GetPackageVersion(), "1.0.0");

    // An empty file counts as missing.
    mgr->DeInit();
    WriteDataFile("transform_version.txt", "");
    // Clears the two calls of the first Init, so the count below belongs to the second one alone.
    versions->calls.clear();
    ASSERT_TRUE(InitAndWait());
    EXPECT_EQ(versions->calls.size(), 2u);
}

// Follows one failure counter through a full round. Tries 1 and 2 are logged silently, the third
// failure raises the alert and starts the count again, the fourth failure is logged as "try 1",
// and the fifth try succeeds. That gives three silent lines and one alert.
TEST_F(BundleResourceMgrTest, ManifestFailuresRetrySilentlyTwiceThenAlertOnEveryThirdAndRotateHosts) {
    tree.Pack("1.0.1", false);
    WriteDataFile("transform_version.txt", "1.0.0");
    WriteDataFile("version.txt", "1.0.1");
    // The manifest of 1.0.1 fails on the main host twice and on each backup once: tries go to host 0, 1, 2,
    // 0 (all failing) and 1.
    Engine::Bundles::ContentFault fault;
    fault.files = "main_1.0.1.manifest";
    fault.status = 500;
    // The fault hits only the first two matching requests on this host, which are the first and
    // the fourth try. The third matching request would be served normally.
    fault.first = 2;
    servers[0]->AddFault(fault);
    fault.first = 1;
    servers[1]->AddFault(fault);
    servers[2]->AddFault(fault);
    StartManager();
    // The view has to be set before Init, as the alert is raised while Init is still running. It
    // answers at once, so the loop goes on without a user.
    mgr->SetHotUpdateView(view);
    Engine::Task<bool> init = mgr->Init(IResourceMgr::EVerifyLevel::Middle);

    // Stops right after the first failure, while the loop is waiting. A second "(try 1)" line
    // appears later in the run, so the check for exactly one line only works at this early point.
    ASSERT_TRUE(Pump([&] { return EngineLines(Engine::LogType::Log, "(try 1)").size() == 1; }));
    // The next try waits three seconds of game time.
    const uint64_t before = servers[1]->TotalRequests();
    // Two frames add 0.2 seconds of game time, well short of the three-second wait, so the second
    // host must not see a new request yet.
    player->RunFrame(0.1);
    player->RunFrame(0.1);
    EXPECT_EQ(servers[1]->TotalRequests(), before);
    EXPECT_TRUE(Await(init));

    auto silent = EngineLines(Engine::LogType::Log, "UpdatePackageManifestAsync failed (try");
    ASSERT_EQ(silent.size(), 3u);
    // rfind with start position 0 can only match at the beginning of the text, so it works as a
    // "starts with" check: 0 means the line begins this way.
    EXPECT_EQ(silent[0].rfind("UpdatePackageManifestAsync failed (try 1): ", 0), 0u) << silent[0];
    EXPECT_NE(silent[0].find(" - Retrying silently..."), std::string::npos);
    EXPECT_EQ(silent[1].rfind("UpdatePackageManifestAsync failed (try 2): ", 0), 0u);
    EXPECT_EQ(silent[2].rfind("UpdatePackageManifestAsync failed (try 1): ", 0), 0u) << "after the alert, from 1 again";
    auto alerts = EngineLines(Engine::LogType::Error, "UpdatePackageManifestAsync failed: ");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(" AlertRetry..."), std::string::npos);
    ASSERT_EQ(view->alerts.size(), 1u);
    EXPECT_EQ(view->alerts[0].rfind("Download resource manifest failed : ", 0), 0u) << view->alerts[0];
    EXPECT_EQ(view->alerts[0].back(), '.');
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log,
                                   "Successfully cleared corrupted manifest and hash files for version: 1.0.1"));
    EXPECT_EQ(mgr->Package()->GetPackageVersion(), "1.0.1");

    // One address per try: host 0, 1, 2, 0, 1; every retry of each file is one "CDN_SWITCH" with the host index.
    EXPECT_EQ(servers[0]->RequestCount("main_1.0.1.manifest"), 2u);
    EXPECT_EQ(servers[1]->RequestCount("main_1.0.1.manifest"), 2u);
    EXPECT_EQ(servers[2]->RequestCount("main_1.0.1.manifest"), 1u);
    std::vector<std::string> types;
    for (const GuideEvent& e : guideEvents)
        if (e.id == "main_1.0.1.manifest") types.push_back(e.type);
    // The first try goes to host 0 without a switch, so five tries give four events. Their type
    // field holds the host that is switched to: 1, 2, back to 0, then 1.
    EXPECT_EQ(types, (std::vector<std::string>{"1", "2", "0", "1"}));
    EXPECT_EQ(EngineLines(Engine::LogType::Log, "** 切换CDN: " + servers[2]->BaseUrl() +
                                                    "/Bundles/Android/main/main_1.0.1.manifest, retry: 2")
                  .size(),
              1u);
}

// SetHotUpdateView is never called here. Each host refuses the hash file once, so tries on hosts
// 0, 1 and 2 fail, the third failure takes the alert path without a view, and the fourth try, back
// on host 0, succeeds.
TEST_F(BundleResourceMgrTest, WithoutAViewTheThirdFailureStillLogsClearsAndWaits) {
    tree.Pack("1.0.1", false);
    WriteDataFile("transform_version.txt", "1.0.0");
    WriteDataFile("version.txt", "1.0.1");
    Engine::Bundles::ContentFault fault;
    fault.files = "main_1.0.1.hash";
    fault.status = 404;
    fault.first = 1;
    for (auto& s : servers) s->AddFault(fault);
    StartManager();
    Engine::Task<bool> init = mgr->Init(IResourceMgr::EVerifyLevel::Middle);
    EXPECT_TRUE(Await(init));
    EXPECT_EQ(EngineLines(Engine::LogType::Error, " AlertRetry...").size(), 1u);
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log,
                                   "Successfully cleared corrupted manifest and hash files for version: 1.0.1"));
    EXPECT_EQ(mgr->Package()->GetPackageVersion(), "1.0.1");
}

// Version 9.9.9 keeps the loop failing for as long as it runs, so only DeInit can end it.
TEST_F(BundleResourceMgrTest, TheManifestLoopEndsWhenThePackageSystemIsDestroyed) {
    WriteDataFile("transform_version.txt", "1.0.0");
    WriteDataFile("version.txt", "9.9.9");  // a version the network never has
    StartManager();
    Engine::Task<bool> init = mgr->Init(IResourceMgr::EVerifyLevel::Middle);
    // Two failures have been logged by now, so DeInit comes in the middle of the loop, before the
    // third failure could raise an alert.
    ASSERT_TRUE(Pump([&] { return EngineLines(Engine::LogType::Log, "(try 2)").size() == 1; }));
    mgr->DeInit();
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "BundleResourceMgr DeInit."));
    // The pending Init must still complete, with false. A task left hanging would make Await fail
    // after its time limit.
    EXPECT_FALSE(Await(init));
    EXPECT_EQ(mgr->Package(), nullptr);
    const uint64_t requests = servers[0]->TotalRequests() + servers[1]->TotalRequests() + servers[2]->TotalRequests();
    // A hundred frames are ten seconds of game time, more than three retry waits, so a loop that
    // was still alive would have sent further requests.
    for (int i = 0; i < 100; ++i) player->RunFrame(0.1);
    EXPECT_EQ(servers[0]->TotalRequests() + servers[1]->TotalRequests() + servers[2]->TotalRequests(), requests);

    // Init works again after DeInit.
    WriteDataFile("version.txt", "1.0.0");
    EXPECT_TRUE(InitAndWait());
}

TEST_F(BundleResourceMgrTest, AFailingPackageMakesInitAnswerFalse) {
    // The app package's manifest of "video" is damaged: its initialisation is refused.
    auto manifest = tree.app / "Bundles" / "Android" / "video" / "video_1.0.0.manifest";
    std::string text = ZKTest::ReadFile(manifest);
    // Flipping one bit in the middle keeps the file's length, so the damage shows only in the
    // content.
    text[text.size() / 2] ^= 1;
    tree.dir.Write("app/Bundles/Android/video/video_1.0.0.manifest", text);
    StartManager();
    EXPECT_FALSE(InitAndWait());
    // The two packages start independently: "main" is available although "video" failed, yet Init
    // as a whole answers false.
    EXPECT_TRUE(mgr->Package());
    EXPECT_FALSE(mgr->VideoPackage());
    auto lines = EngineLines(Engine::LogType::Error, "InitPackage failed: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" InitializationOperation"), std::string::npos) << lines[0];
}

// Puts 1.0.1 of the shared bundle into the cache, damages the cached file and starts the manager
// again at two levels. The check belongs to start-up, so each level needs its own DeInit and Init.
TEST_F(BundleResourceMgrTest, TheVerifyLevelIsAppliedToTheCacheAtStartUp) {
    tree.Pack("1.0.1", false);
    WriteDataFile("transform_version.txt", "1.0.0");
    WriteDataFile("version.txt", "1.0.1");
    StartManager();
    ASSERT_TRUE(InitAndWait());
    // Fetch the changed bundle into the cache.
    Engine::Task<std::shared_ptr<Engine::TextAsset>> load =
        mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Common/shared.txt");
    auto asset = Await(load);
    ASSERT_TRUE(asset);
    // The app package holds only the 1.0.0 text, so reading 1.0.1 proves that the bundle was
    // downloaded.
    EXPECT_EQ(asset->text(), BundleTree::SharedText("1.0.1"));
    mgr->UnloadAsset(asset.get());
    mgr->DeInit();
    // The cache names the entry after the bundle's file name without its extension, hence stem().
    const fs::path cached = tree.CacheFolder() / "BundleFiles" / fs::path(tree.FileOf("common", "1.0.1")).stem();
    ASSERT_TRUE(fs::exists(cached)) << cached;

    // Same size, one byte changed: Middle keeps it, High drops it (the user's "repair cache").
    std::string bytes = ZKTest::ReadFile(cached);
    bytes[bytes.size() - 1] ^= 0x20;
    // Write takes a path relative to the temporary folder, so the absolute cache path is converted
    // first.
    tree.dir.Write(fs::relative(cached, tree.dir.Path()).string(), bytes);
    ASSERT_TRUE(InitAndWait(IResourceMgr::EVerifyLevel::Middle));
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/Common/shared.txt"));
    mgr->DeInit();
    ASSERT_TRUE(InitAndWait(IResourceMgr::EVerifyLevel::High));
    EXPECT_FALSE(fs::exists(cached));
    EXPECT_TRUE(mgr->IsNeedDownloadFromRemote("Assets/Common/shared.txt"));
    // High removed the file, so this load has to download it again, and the text shows that the
    // new copy is intact.
    Engine::Task<std::shared_ptr<Engine::TextAsset>> again =
        mgr->LoadAssetAsync<Engine::TextAsset>("Assets/Common/shared.txt");
    auto repaired = Await(again);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->text(), BundleTree::SharedText("1.0.1"));
}

// In the editor without bundle mode both packages read from the BundleSimulation folder under the
// data path. The zero request count and the absent cache folder show that neither the network nor
// the cache takes part.
TEST_F(BundleResourceMgrTest, TheEditorWithoutBundleModeStartsBothPackagesInEditorSimulation) {
    config.isEditor = true;
    config.platform = Engine::RuntimePlatform::LinuxEditor;
    // Passing an output folder packs there instead of into the content-network tree, and the
    // platform name becomes "Unknown" to suit an editor whose build target is not known.
    tree.Pack("1.0.0", false, "Unknown", tree.appdata / "BundleSimulation");
    StartManager();  // BaseMgr keeps the scene's bundle mode (off) in the editor
    EXPECT_FALSE(mgr->AssetBundleMode());
    ASSERT_TRUE(InitAndWait());
    EXPECT_EQ(mgr->Package()->GetPackageVersion(), "1.0.0");
    EXPECT_EQ(mgr->VideoPackage()->GetPackageVersion(), "1.0.0");
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/DynamicRes/A/a.txt")) << "everything is local";
    Engine::Task<std::shared_ptr<Engine::TextAsset>> load =
        mgr->LoadAssetAsync<Engine::TextAsset>("Assets/DynamicRes/A/a.txt");
    auto asset = Await(load);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->text(), "dynamic a 1.0.0");
    EXPECT_EQ(servers[0]->TotalRequests(), 0u);
    EXPECT_FALSE(fs::exists(tree.data / "Bundles")) << "no cache in the editor";
}

// Each reachability is set before StartManager, so the test covers the value a newly started
// manager reports, not whether a running one follows a change. TearDown puts the reachability back
// for the next test.
TEST_F(BundleResourceMgrTest, TheDownloadConcurrencyFollowsTheNetwork) {
    Engine::Network::SetInternetReachability(Engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    StartManager();
    EXPECT_EQ(mgr->DownloadDynamicResMaxThread(), 3);
    Engine::Network::SetInternetReachability(Engine::NetworkReachability::NotReachable);
    StartManager();
    EXPECT_EQ(mgr->DownloadDynamicResMaxThread(), 1);
}

}  // namespace
