// The bundle resource manager's non-urgent downloads: the on-demand bundles in priority order with
// EnsureHaveAssets in front, AbortDownloadingTask, the background update and its stored preference,
// pre-downloads, cancellation, a missing "video" package, host rotation for bundles, and cache clearing.
#include <gtest/gtest.h>

#include <chrono>

#include "BundleTestSupport.h"
#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/ResourceDownloader.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/NetworkReachability.h"
#include "Engine/PreferenceStore.h"
#include "Engine/StoredPreferences.h"
#include "Engine/TextAsset.h"

using namespace BundleTest;
namespace fs = std::filesystem;

namespace {

using Versions = std::optional<std::vector<std::string>>;

// The tests set up the content tree and the server faults, start the manager, then pump frames
// until a download task gives its answer. Request counts on the servers, files in the cache folder
// and the log lines show what happened on the way. A downloader's callback writes into this
// fixture, so the fixture must outlive the downloads it records.
class BundleResourceMgrDownloadTest : public BundleFixture {
protected:
    // The bundle whose file a downloader began, in order.
    void RecordBegins(const std::shared_ptr<Engine::Bundles::ResourceDownloader>& downloader) {
        ASSERT_TRUE(downloader);
        downloader->OnFileBegin = [this](const std::string& file, int64_t) {
            // Cuts at the last underscore, because bundle names contain underscores themselves:
            // "dyn_c_" plus a suffix becomes "dyn_c".
            begun.push_back(file.substr(0, file.rfind('_')));
        };
    }
    // The path a bundle's file has in the cache once downloaded. Files of "main" lose their
    // extension there, those of other packages such as "video" keep it.
    fs::path Cached(const std::string& bundle, const std::string& version, const std::string& package = "main") const {
        std::string file = tree.FileOf(bundle, version, package);
        if (package == "main") file = fs::path(file).stem().string();  // stored without its extension
        return tree.CacheFolder(package) / "BundleFiles" / file;
    }
    // Every host holds the matching files back for 20 s (longer than any test waits).
    void HangOnEveryHost(const std::string& files) {
        Engine::Bundles::ContentFault hang;
        hang.files = files;
        hang.delayMs = 20000;
        for (auto& s : servers) s->AddFault(hang);
    }
    std::vector<std::string> begun;
};

TEST_F(BundleResourceMgrDownloadTest, OnDemandBundlesComeInPriorityOrderWithTheNewestRequestInFront) {
    Engine::Network::SetInternetReachability(Engine::NetworkReachability::NotReachable);  // one file at a time
    StartManager();
    ASSERT_TRUE(InitAndWait());
    // No download runs yet, so these requests wait in the pending list. E is asked for after A and
    // therefore comes out before it; A also pulls in dyn_base, which has to arrive before the
    // bundle that needs it.
    mgr->EnsureHaveAssets("Assets/DynamicRes/A/a.txt");
    mgr->EnsureHaveAssets("Assets/DynamicRes/E/e.txt");
    mgr->EnsureHaveAssets("Assets/Common/shared.txt");  // on the device: nothing to raise

    Engine::Task<std::string> download = mgr->DownloadNonUrgentRes(std::nullopt, std::nullopt, std::nullopt);
    RecordBegins(mgr->DynamicResDownloader());
    EXPECT_EQ(Await(download), "complete.");
    // The newest request, the older one (its dependency first), the priority list ("dyn_c" CR LF "dyn_b" LF LF
    // "dyn_d"), then the rest.
    EXPECT_EQ(begun, (std::vector<std::string>{"dyn_e", "dyn_base", "dyn_a", "dyn_c", "dyn_b", "dyn_d", "dyn_f"}));
    for (const char* path : {"Assets/DynamicRes/A/a.txt", "Assets/DynamicRes/F/f.txt"})
        EXPECT_FALSE(mgr->IsNeedDownloadFromRemote(path)) << path;
    EXPECT_TRUE(fs::exists(Cached("outro", "1.0.0", "video"))) << "then the videos";
    EXPECT_TRUE(nativeLogs.empty());
    EXPECT_EQ(mgr->LoadedAssetHandleCount(), 0u) << "the priority list was released at once";

    // Once the downloader is done, a request is only reported.
    fs::remove(Cached("dyn_f", "1.0.0"));
    mgr->EnsureHaveAssets("Assets/DynamicRes/F/f.txt");
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error,
                                   "EnsureHaveAssets downloader is already done : Assets/DynamicRes/F/f.txt "));
}

TEST_F(BundleResourceMgrDownloadTest, ARequestWhileDownloadingMovesItsBundlesToTheFront) {
    Engine::Network::SetInternetReachability(Engine::NetworkReachability::NotReachable);
    // The first file takes a moment, so that the request arrives while it is in flight.
    Engine::Bundles::ContentFault slow;
    // The pattern covers the part of the file name that follows the bundle name. dyn_c heads the
    // priority list, so it is the file in flight when the request comes.
    slow.files = "dyn_c_*";
    slow.delayMs = 300;
    servers[0]->AddFault(slow);
    StartManager();
    ASSERT_TRUE(InitAndWait());
    Engine::Task<std::string> download = mgr->DownloadNonUrgentRes(std::nullopt, std::nullopt, std::nullopt);
    RecordBegins(mgr->DynamicResDownloader());
    // Waits until the first file has begun; a request made earlier would put dyn_f in front of
    // dyn_c too.
    ASSERT_TRUE(Pump([&] { return !begun.empty(); }));
    mgr->EnsureHaveAssets("Assets/DynamicRes/F/f.txt");
    EXPECT_EQ(Await(download), "complete.");
    // The first file was in flight already; the rest of the files follow in manifest order.
    EXPECT_EQ(begun, (std::vector<std::string>{"dyn_c", "dyn_f", "dyn_b", "dyn_d", "dyn_a", "dyn_base", "dyn_e"}));
}

TEST_F(BundleResourceMgrDownloadTest, AbortDownloadingTaskStopsBothDownloadersAndLaterRequestsWaitForTheNext) {
    // "main" is quick, the video hangs: only cancelling the video downloader ends the download.
    HangOnEveryHost("outro_*");
    StartManager();
    ASSERT_TRUE(InitAndWait());
    Engine::Task<std::string> download = mgr->DownloadNonUrgentRes(std::nullopt, std::nullopt, std::nullopt);
    // A request for the video shows that the routine has finished with "main" and is now waiting
    // on the video downloader.
    ASSERT_TRUE(Pump([&] { return servers[0]->RequestCount(tree.FileOf("outro", "1.0.0", "video")) > 0; }));
    const auto start = std::chrono::steady_clock::now();
    mgr->AbortDownloadingTask();
    EXPECT_EQ(mgr->DynamicResDownloader(), nullptr);
    // Aborting the downloaders lets the routine run to its normal end, so the answer is
    // "complete." and not the cancellation text that AbortLoadingTask produces.
    EXPECT_EQ(Await(download, 5), "complete.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(fs::exists(Cached("outro", "1.0.0", "video")));

    // Without a downloader a request waits in the pending list, and leads the next download.
    for (auto& s : servers) s->ClearFaults();
    // Only these two bundles of "main" are now missing. The priority list alone would fetch dyn_b
    // first; dyn_e leads because of the pending request.
    fs::remove(Cached("dyn_e", "1.0.0"));
    fs::remove(Cached("dyn_b", "1.0.0"));
    mgr->EnsureHaveAssets("Assets/DynamicRes/E/e.txt");
    Engine::Task<std::string> next = mgr->DownloadNonUrgentRes(std::nullopt, std::nullopt, std::nullopt);
    RecordBegins(mgr->DynamicResDownloader());
    EXPECT_EQ(Await(next), "complete.");
    EXPECT_EQ(begun, (std::vector<std::string>{"dyn_e", "dyn_b"}));
    EXPECT_TRUE(fs::exists(Cached("outro", "1.0.0", "video")));
}

TEST_F(BundleResourceMgrDownloadTest, ABackgroundUpdateIsFetchedWholeAndRecordedAtOnce) {
    tree.Pack("1.0.1", false);
    // The first try of the pre-download's manifest fails: logged, retried ten seconds later on the next host.
    Engine::Bundles::ContentFault fault;
    fault.files = "main_1.0.1.manifest";
    fault.status = 503;
    // Only the first request fails, so a second try can succeed.
    fault.first = 1;
    servers[0]->AddFault(fault);
    StartManager();
    ASSERT_TRUE(InitAndWait());
    Engine::Task<std::string> download = mgr->DownloadNonUrgentRes(std::nullopt, std::string("1.0.1"), std::nullopt);
    EXPECT_EQ(Await(download), "complete.");

    ASSERT_EQ(nativeLogs.size(), 2u);
    EXPECT_EQ(nativeLogs[0], "ZKEngine: HotUpdateInBackGround begin");
    // Compares the beginning only, since the time that follows varies from run to run.
    EXPECT_EQ(nativeLogs[1].rfind("ZKEngine: HotUpdateInBackGround end, use time:", 0), 0u) << nativeLogs[1];
    EXPECT_NE(nativeLogs[1].find(" seconds."), std::string::npos);
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error,
                                   "PreDownload package main Version 1.0.1 Manifest(try times:1) failed: "));
    // Exactly one request on the second host shows that the retry moved on from the first and was
    // enough.
    EXPECT_EQ(servers[1]->RequestCount("main_1.0.1.manifest"), 1u);
    // Every file of 1.0.1 that is not on the device, "main" and "video", is in the cache (unchanged built-in
    // bundles stay in the app package); the active version is unchanged.
    EXPECT_EQ(tree.FileOf("scenes", "1.0.1"), tree.FileOf("scenes", "1.0.0"));
    EXPECT_FALSE(fs::exists(Cached("scenes", "1.0.1")));
    for (const char* bundle : {"common", "dyn_a", "dyn_base", "dyn_f"})
        EXPECT_TRUE(fs::exists(Cached(bundle, "1.0.1"))) << bundle;
    EXPECT_TRUE(fs::exists(Cached("outro", "1.0.1", "video")));
    // A background update only fills the cache; the running version does not switch.
    EXPECT_EQ(mgr->Package()->GetPackageVersion(), "1.0.0");
    // The preference is on disk already: another store on the same file reads it.
    Engine::PreferenceStore store(Engine::StoredPreferences::Path());
    EXPECT_EQ(store.GetString("BackGroundUpdateVersion"), "1.0.1");
}

TEST_F(BundleResourceMgrDownloadTest, PreDownloadsAreLoggedEvenWhenThereIsNothingToFetch) {
    tree.Pack("1.0.1", false);
    StartManager();
    ASSERT_TRUE(InitAndWait());
    // An empty list is not the same as nullopt: the empty list still logs a begin and an end line,
    // while a download given nullopt for both the update and the pre-downloads logs neither.
    Engine::Task<std::string> none = mgr->DownloadNonUrgentRes(std::nullopt, std::nullopt, std::vector<std::string>{});
    EXPECT_EQ(Await(none), "complete.");
    ASSERT_EQ(nativeLogs.size(), 2u);
    EXPECT_EQ(nativeLogs[0], "ZKEngine: PreDownload begin");
    EXPECT_EQ(nativeLogs[1].rfind("ZKEngine: PreDownload end, use time:", 0), 0u);

    Engine::Task<std::string> one =
        mgr->DownloadNonUrgentRes(std::nullopt, std::nullopt, std::vector<std::string>{"1.0.1"});
    EXPECT_EQ(Await(one), "complete.");
    EXPECT_TRUE(fs::exists(Cached("dyn_a", "1.0.1")));
    Engine::PreferenceStore store(Engine::StoredPreferences::Path());
    // The files of 1.0.1 are in the cache just as after a background update, so this key is what
    // tells the two apart.
    EXPECT_FALSE(store.HasKey("BackGroundUpdateVersion")) << "only a background update is recorded";
}

TEST_F(BundleResourceMgrDownloadTest, AbortLoadingTaskEndsTheRoutineWithTheCancellationAnswer) {
    HangOnEveryHost("dyn_*");
    StartManager();
    ASSERT_TRUE(InitAndWait());
    Engine::Task<std::string> download = mgr->DownloadNonUrgentRes(std::nullopt, std::nullopt, std::nullopt);
    // The abort has to strike while the routine waits on a running downloader, so both a request
    // at the server and the Processing status are awaited.
    ASSERT_TRUE(Pump([&] {
        return servers[0]->TotalRequests() > 0 &&
               mgr->DynamicResDownloader()->Status() == Engine::Bundles::EOperationStatus::Processing;
    }));
    mgr->AbortLoadingTask();
    EXPECT_EQ(Await(download, 5),
              "DownloadNonUrgentRes Operation Canceled. OperationCanceledException: The operation was canceled.");
    // The downloader the routine waited for ends only after the routine is gone: nothing is resumed again.
    download = Engine::Task<std::string>();
    // The pointer is taken before AbortDownloadingTask, after which the manager no longer hands
    // the downloader out.
    auto downloader = mgr->DynamicResDownloader();
    mgr->AbortDownloadingTask();
    EXPECT_TRUE(Pump([&] { return downloader->IsDone(); }, 5));
    // Gives a continuation left over from the routine a few frames in which it would run.
    for (int i = 0; i < 3; ++i) player->RunFrame(0.1);
}

TEST_F(BundleResourceMgrDownloadTest, AbortLoadingTaskEndsABackgroundUpdateUnrecordedAndACacheClearing) {
    tree.Pack("1.0.1", false);
    // With the manifest held back everywhere, the update stays in its first step, before any
    // bundle of 1.0.1 is fetched.
    HangOnEveryHost("main_1.0.1.manifest");
    StartManager();
    ASSERT_TRUE(InitAndWait());
    Engine::Task<std::string> download = mgr->DownloadNonUrgentRes(std::nullopt, std::string("1.0.1"), std::nullopt);
    ASSERT_TRUE(Pump([&] { return servers[0]->RequestCount("main_1.0.1.manifest") > 0; }));
    // Started just before the abort, the clearing ends with it too.
    Engine::Task<std::string> clear = mgr->ClearExpiredCacheFileAsync();
    mgr->AbortLoadingTask();
    EXPECT_EQ(Await(download, 5),
              "DownloadNonUrgentRes Operation Canceled. OperationCanceledException: The operation was canceled.");
    // The clearing reports its cancellation with a plain "canceled", unlike the download's longer
    // answer.
    EXPECT_EQ(Await(clear, 5), "canceled");
    // The begin line without an end line, and no stored version below, show that an interrupted
    // update does not count as done.
    EXPECT_EQ(nativeLogs, std::vector<std::string>{"ZKEngine: HotUpdateInBackGround begin"});
    Engine::PreferenceStore store(Engine::StoredPreferences::Path());
    EXPECT_FALSE(store.HasKey("BackGroundUpdateVersion"));
}

TEST_F(BundleResourceMgrDownloadTest, AMissingVideoPackageIsSkipped) {
    auto manifest = tree.app / "Bundles" / "Android" / "video" / "video_1.0.0.manifest";
    std::string text = ZKTest::ReadFile(manifest);
    // Flips one bit in the middle and keeps the length, so the manifest is present but damaged.
    text[text.size() / 2] ^= 1;
    tree.dir.Write("app/Bundles/Android/video/video_1.0.0.manifest", text);
    tree.Pack("1.0.1", false);
    StartManager();
    // Init as a whole fails because of "video", yet the "main" package stays usable. That is why
    // the result is false while the package below must exist.
    EXPECT_FALSE(InitAndWait());
    ASSERT_TRUE(mgr->Package());
    Engine::Task<std::string> download = mgr->DownloadNonUrgentRes(std::nullopt, std::string("1.0.1"), std::nullopt);
    // Both the on-demand download and the background update skip the video package and still
    // finish their "main" part.
    EXPECT_EQ(Await(download), "complete.");
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "DownloadDynamicResAsync: no package \"video\", skipped."));
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "PreDownload: no package \"video\", skipped."));
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/DynamicRes/A/a.txt"));
    EXPECT_TRUE(fs::exists(Cached("dyn_a", "1.0.1")));
}

TEST_F(BundleResourceMgrDownloadTest, BeforeInitThereIsNothingToDownloadOrClear) {
    StartManager();
    Engine::Task<std::string> download = mgr->DownloadNonUrgentRes(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(Await(download), "complete.");
    Engine::Task<std::string> clear = mgr->ClearExpiredCacheFileAsync();
    EXPECT_EQ(Await(clear), "complete.");
    // The answer "complete." is the same with and without a package, so the absence of this line
    // is what shows that nothing was cleared.
    EXPECT_TRUE(EngineLines(Engine::LogType::Log, "Clear expired file").empty());
    mgr->EnsureHaveAssets("Assets/DynamicRes/A/a.txt");  // no package: nothing
    // False does not prove that the asset is on the device; without a package the answer is false
    // as well.
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/DynamicRes/A/a.txt"));
}

TEST_F(BundleResourceMgrDownloadTest, ABundleThatFailsOnTwoHostsComesFromTheThird) {
    StartManager();
    ASSERT_TRUE(InitAndWait());
    const std::string file = tree.FileOf("dyn_c", "1.0.0");
    Engine::Bundles::ContentFault fault;
    // The exact file name limits the fault to this bundle, and manifests and other bundles are
    // served normally.
    fault.files = file;
    fault.status = 500;
    servers[0]->AddFault(fault);
    servers[1]->AddFault(fault);
    Engine::Task<std::shared_ptr<Engine::TextAsset>> load =
        mgr->LoadAssetAsync<Engine::TextAsset>("Assets/DynamicRes/C/c.txt");
    auto asset = Await(load);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->text(), std::string(30000, 'c') + "1.0.0");
    // Each host is asked once: a failure moves straight to the next host without a second try on
    // the same one.
    EXPECT_EQ(servers[0]->RequestCount(file), 1u);
    EXPECT_EQ(servers[1]->RequestCount(file), 1u);
    EXPECT_EQ(servers[2]->RequestCount(file), 1u);
    std::vector<std::string> types;
    for (const GuideEvent& e : guideEvents)
        if (e.name == "CDN_SWITCH" && e.id == file) types.push_back(e.type);
    // Three hosts mean two switches. The event types "1" and "2" match the retry numbers in the
    // log lines below, where each line names the host that is switched to.
    EXPECT_EQ(types, (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(engineLog.Contains(
        Engine::LogType::Log, "** 切换CDN: " + servers[1]->BaseUrl() + "/Bundles/Android/main/" + file + ", retry: 1"));
    EXPECT_TRUE(engineLog.Contains(
        Engine::LogType::Log, "** 切换CDN: " + servers[2]->BaseUrl() + "/Bundles/Android/main/" + file + ", retry: 2"));
}

TEST_F(BundleResourceMgrDownloadTest, ClearingRemovesWhatTheActiveManifestsNoLongerUse) {
    StartManager();
    ASSERT_TRUE(InitAndWait());
    Engine::Task<std::string> download = mgr->DownloadNonUrgentRes(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(Await(download), "complete.");
    // The files must be in the cache first, or their absence after the clearing would prove
    // nothing.
    ASSERT_TRUE(fs::exists(Cached("dyn_a", "1.0.0")));
    ASSERT_TRUE(fs::exists(Cached("dyn_d", "1.0.0")));

    tree.Pack("1.0.1", false);
    // Clearing goes by the active manifests, so the manager has to be initialised again with
    // version.txt naming 1.0.1. While 1.0.0 was active its files would still count as used.
    mgr->DeInit();
    WriteDataFile("version.txt", "1.0.1");
    ASSERT_TRUE(InitAndWait());
    Engine::Task<std::string> clear = mgr->ClearExpiredCacheFileAsync();
    EXPECT_EQ(Await(clear), "complete.");
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "Clear expired file in package: main"));
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "Clear expired file in package: video"));
    EXPECT_FALSE(fs::exists(Cached("dyn_a", "1.0.0"))) << "its content changed in 1.0.1";
    // Manifests of versions no longer active go as well, not only bundle files.
    EXPECT_FALSE(fs::exists(tree.CacheFolder() / "ManifestFiles" / "main_1.0.0.manifest"));
    EXPECT_TRUE(fs::exists(tree.CacheFolder() / "ManifestFiles" / "main_1.0.1.manifest"));
}

}  // namespace
