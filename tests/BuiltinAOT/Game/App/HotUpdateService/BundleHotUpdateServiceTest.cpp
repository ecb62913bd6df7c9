// The bundle hot-update service against the real bundle resource manager and three development content servers:
// the manifest update of both packages with its tries and the network hint, the launch download of both packages
// with summed progress, the refusal of a foreign resource manager, and the view it owns.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Resource/EditorModeResourceMgr.h"
#include "BuiltinAOT/Game/App/HotUpdateService/BundleHotUpdateService.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleTestSupport.h"
#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "support/TestPlayer.h"

using namespace BundleTest;
using ZK::Game::AOTGameEntry;
using ZK::Game::BundleHotUpdateService;
using ZK::Game::IHotUpdateService;
namespace fs = std::filesystem;

namespace {

// Records the network hint and how often it was opened.
class HintView : public TestHotUpdateView {
public:
    // Counts only, so a test can tell one opening from two.
    void Open() override { ++opened; }
    // Both calls go into one list, which lets the tests check their order as well as their number.
    void ShowNetWorkIssueHint(const std::string&, int) override { hints.push_back("show"); }
    void HideNetWorkIssueHint() override { hints.push_back("hide"); }
    int opened = 0;
    std::vector<std::string> hints;
};

// Works on globals as well as on its own members: AOTGameEntry, ViewFactory and the
// GameVersionService instance are shared by the whole process and have to be put back around each
// test.
class BundleHotUpdateServiceTest : public BundleFixture {
protected:
    void SetUp() override {
        BundleFixture::SetUp();
        AOTGameEntry::Reset();
        // The service gets its view from this factory, so the test holds the same object and sees
        // each call. The lambda captures the fixture, so TearDown has to clear it before the
        // fixture is gone.
        BundleHotUpdateService::ViewFactory = [this] { return hintView; };
    }
    // The service and the global entries go before BundleFixture takes down the manager and the
    // servers under them. The version service is a singleton, so it is cleaned too; otherwise a
    // remote version set by one test would reach the next.
    void TearDown() override {
        service.reset();
        AOTGameEntry::Reset();
        BundleHotUpdateService::ViewFactory = nullptr;
        ZK::Game::GameVersionService::Instance()->CleanInstance();
        BundleFixture::TearDown();
    }
    // The manager started at the shipped version, the service over it with its view.
    void StartService(bool initSucceeds = true) {
        StartManager();
        ASSERT_EQ(InitAndWait(), initSucceeds);
        // Has to be set before the service is built, because its constructor looks at this entry
        // and throws unless it is the bundle manager.
        AOTGameEntry::resourceManager = mgr;
        service = std::make_shared<BundleHotUpdateService>();
        AOTGameEntry::HotUpdateService = service;
        service->CreateView();
    }
    // Takes the task by value, so a fresh call and a task moved in after an inspection midway both
    // work.
    IHotUpdateService::HotUpdateStepResult Run(Engine::Task<IHotUpdateService::HotUpdateStepResult> task) {
        return Await(task);
    }
    std::string VersionOf(const char* package) { return Engine::Bundles::PackageSystem::GetPackage(package)->GetPackageVersion(); }

    std::shared_ptr<HintView> hintView = std::make_shared<HintView>();
    std::shared_ptr<BundleHotUpdateService> service;
};

// The check sits in the constructor. An editor-mode manager and no manager at all give the same
// message.
TEST_F(BundleHotUpdateServiceTest, RefusesAnyResourceManagerButTheBundleOne) {
    StartPlayer();
    auto object = Engine::SceneObject::Create("Loader");
    roots.push_back(object);
    AOTGameEntry::resourceManager = object->AddComponent<ZK::FW::EditorModeResourceMgr>();
    EXPECT_EQ(ZKTest::MessageOf([] { BundleHotUpdateService s; }), "资源下载系统和资源管理系统不匹配！");
    AOTGameEntry::resourceManager = nullptr;
    EXPECT_EQ(ZKTest::MessageOf([] { BundleHotUpdateService s; }), "资源下载系统和资源管理系统不匹配！");
}

// The second CreateView must not open the view again, so the count stays at 1. The begin and
// complete steps simply succeed.
TEST_F(BundleHotUpdateServiceTest, OwnsOneViewOpenedOnceAndFixedAnswers) {
    StartService();
    service->CreateView();
    EXPECT_EQ(hintView->opened, 1);
    EXPECT_EQ(service->HotUpdateView(), hintView);
    EXPECT_TRUE(Run(service->HotUpdateBegin()).IsSucceed());
    EXPECT_TRUE(Run(service->HotUpdateComplete()).IsSucceed());
    // This one throws from the call itself, so no task has to be awaited to see the message.
    EXPECT_EQ(ZKTest::MessageOf([&] { (void)service->StopDownloadNonUrgentRes(); }), "not implemented");
}

TEST_F(BundleHotUpdateServiceTest, UpdateManifestBringsBothPackagesToTheRemoteVersion) {
    tree.Pack("1.0.1", false);
    StartService();
    ZK::Game::GameVersionService::Instance()->SetRemoteVersion(ZK::Game::VersionCode("1.0.1"));
    ZK::Game::LauncherServices::GameVersionService = versions.get();  // the manager keeps reading the test's files
    // Without a version the step takes the remote version set two statements above, 1.0.1 here.
    auto result = Run(service->UpdateManifest(std::nullopt, 3));
    EXPECT_TRUE(result.IsSucceed()) << result.ErrMsg.value_or("");
    EXPECT_EQ(VersionOf("main"), "1.0.1");
    EXPECT_EQ(VersionOf("video"), "1.0.1");
    // One "hide" for each package's successful update and no "show", since no try failed.
    EXPECT_EQ(hintView->hints, (std::vector<std::string>{"hide", "hide"}));
}

// The main manifest is held back for 600 ms. In that time the video manifest must already be
// requested, yet both packages still have to report 1.0.0, because a fetched manifest is not
// active until the update reaches it.
TEST_F(BundleHotUpdateServiceTest, TheVideoManifestIsFetchedBesideTheMainOneAndBecomesActiveOnlyAfterIt) {
    tree.Pack("1.0.1", false);
    Engine::Bundles::ContentFault slow;  // the main manifest takes a while
    slow.files = "main_1.0.1.manifest";
    slow.delayMs = 600;
    servers[0]->AddFault(slow);
    StartService();
    // The task is kept and not awaited yet, so the state can be looked at while the update is
    // halfway.
    auto task = service->UpdateManifest("1.0.1", 3);
    // The video package's manifest is asked for while the main package's is still on its way; neither changes.
    ASSERT_TRUE(Pump([&] { return servers[0]->RequestCount("video_1.0.1.manifest") > 0; }));
    EXPECT_EQ(VersionOf("main"), "1.0.0");
    EXPECT_EQ(VersionOf("video"), "1.0.0");
    auto result = Run(std::move(task));
    EXPECT_TRUE(result.IsSucceed()) << result.ErrMsg.value_or("");
    EXPECT_EQ(VersionOf("main"), "1.0.1");
    EXPECT_EQ(VersionOf("video"), "1.0.1");
    EXPECT_EQ(servers[0]->RequestCount("video_1.0.1.manifest"), 1u) << "the update took the fetch over";
}

TEST_F(BundleHotUpdateServiceTest, AVideoManifestFetchedAheadThatFailedIsTriedAgainOnTheSameHost) {
    tree.Pack("1.0.1", false);
    Engine::Bundles::ContentFault once;
    once.files = "video_1.0.1.manifest";
    once.status = 503;
    // The fault hits the first request only, which is the fetch ahead. The request after it gets
    // the real file.
    once.first = 1;
    servers[0]->AddFault(once);
    StartService();
    auto result = Run(service->UpdateManifest("1.0.1", 3));
    EXPECT_TRUE(result.IsSucceed()) << result.ErrMsg.value_or("");
    EXPECT_EQ(VersionOf("video"), "1.0.1");
    // The fetch ahead failed; the video update's own first try went to the first host again.
    EXPECT_EQ(servers[0]->RequestCount("video_1.0.1.manifest"), 2u);
    // The second request stayed on the first host: the failed fetch ahead does not move the update
    // on to the next one.
    EXPECT_EQ(servers[1]->RequestCount("video_1.0.1.manifest"), 0u);
    EXPECT_EQ(hintView->hints, (std::vector<std::string>{"hide", "hide"})) << "no try of the update failed";
}

// autoRetryTimes is the total number of tries, not the extra ones, and there is at least one: 3
// gives three "show" hints, 0 gives one. Version 9.9.9 was never packed, so each try fails, and no
// "hide" may appear.
TEST_F(BundleHotUpdateServiceTest, AFailingMainManifestEndsTheStepAfterItsTriesWithoutTouchingVideo) {
    StartService();
    struct Case {
        int autoRetryTimes;
        size_t tries;
    };
    for (Case c : {Case{3, 3}, Case{0, 1}}) {
        // Both cases share one view, so the hints of the first would be counted in the second.
        hintView->hints.clear();
        auto result = Run(service->UpdateManifest("9.9.9", c.autoRetryTimes));
        EXPECT_FALSE(result.IsSucceed()) << c.autoRetryTimes;
        EXPECT_EQ(hintView->hints, std::vector<std::string>(c.tries, "show")) << c.autoRetryTimes;
        EXPECT_EQ(VersionOf("main"), "1.0.0");
        EXPECT_EQ(VersionOf("video"), "1.0.0");
    }
}

TEST_F(BundleHotUpdateServiceTest, UpdateFilesDownloadsTheLaunchFilesOfBothPackagesWithSummedProgress) {
    tree.Pack("1.0.1", false);
    StartService();
    // The manifests come first, since the new ones decide which files UpdateFiles has to fetch.
    ASSERT_TRUE(Run(service->UpdateManifest("1.0.1", 3)).IsSucceed());

    // Each report holds the total count, the current count, the total bytes and the current bytes,
    // in that order.
    std::vector<std::array<int64_t, 4>> reports;
    std::vector<std::string> begun;
    IHotUpdateService::OnDownloadProgress onProgress;
    onProgress.Add([&](int32_t tc, int32_t cc, int64_t tb, int64_t cb) { reports.push_back({tc, cc, tb, cb}); });
    IHotUpdateService::OnStartDownloadFile onStart;
    onStart.Add([&](const std::string& name, int64_t) { begun.push_back(name); });
    auto result = Run(service->UpdateFiles(std::nullopt, onProgress, onStart, {}, 3));
    ASSERT_TRUE(result.IsSucceed()) << result.ErrMsg.value_or("");

    // Only the changed "builtin" bundles: "common" of main and "intro" of video.
    const auto common = tree.Bundle("common", "1.0.1");
    const auto intro = tree.Bundle("intro", "1.0.1", "video");
    // Both lists are sorted, so the test does not depend on which package starts its download
    // first.
    std::sort(begun.begin(), begun.end());
    std::vector<std::string> expected{common.fileName, intro.fileName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(begun, expected);
    ASSERT_FALSE(reports.empty());
    const int64_t bytes = static_cast<int64_t>(common.size + intro.size);
    // The last report covers both packages together: two files of two, and the sizes of common and
    // intro added up as both total and current bytes.
    EXPECT_EQ(reports.back(), (std::array<int64_t, 4>{2, 2, bytes, bytes}));
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/Common/shared.txt"));
    EXPECT_TRUE(fs::exists(tree.CacheFolder("video") / "BundleFiles" / intro.fileName));

    // Nothing left to fetch; a version is not taken.
    EXPECT_TRUE(Run(service->UpdateFiles(std::nullopt, {}, {}, {}, 3)).IsSucceed());
    // Here the refusal is inside the task, unlike the direct throw of StopDownloadNonUrgentRes.
    // The task has to complete first, and GetResult then throws the message.
    auto withVersion = service->UpdateFiles("1.0.1", {}, {}, {}, 3);
    ASSERT_TRUE(Pump([&] { return withVersion.IsCompleted(); }));
    EXPECT_EQ(ZKTest::MessageOf([&] { withVersion.GetResult(); }), "not supported yet.");
}

// The main file is missing on all servers while the video file is held back for 1500 ms, so main
// fails with video still on its way. After the failed answer the video download must neither
// report progress nor leave a file.
TEST_F(BundleHotUpdateServiceTest, AFailedMainDownloadStopsTheVideoDownloadBeforeAnswering) {
    tree.Pack("1.0.1", false);
    StartService();
    ASSERT_TRUE(Run(service->UpdateManifest("1.0.1", 3)).IsSucceed());
    const std::string commonFile = tree.FileOf("common", "1.0.1");
    // Each server gets both faults, so moving to another host cannot rescue the main file.
    for (auto& server : servers) {
        Engine::Bundles::ContentFault missing;
        // The name is cut at its first dot and a star is added, so the fault matches whatever
        // follows that stem.
        missing.files = commonFile.substr(0, commonFile.find('.')) + "*";
        missing.status = 404;
        server->AddFault(missing);
        Engine::Bundles::ContentFault slow;
        slow.files = tree.FileOf("intro", "1.0.1", "video");
        slow.delayMs = 1500;
        server->AddFault(slow);
    }
    int progressAfterAnswer = 0;
    bool answered = false;
    IHotUpdateService::OnDownloadProgress onProgress;
    // A bool adds 0 or 1, so only the reports that arrive after the answer are counted.
    onProgress.Add([&](int32_t, int32_t, int64_t, int64_t) { progressAfterAnswer += answered; });
    auto result = Run(service->UpdateFiles(std::nullopt, onProgress, {}, {}, 3));
    answered = true;
    EXPECT_FALSE(result.IsSucceed());
    // The video file would have arrived by now had its downloader gone on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Runs for three seconds, twice the delay of the video file.
    Pump([&] { return std::chrono::steady_clock::now() > until; }, 10);
    EXPECT_EQ(progressAfterAnswer, 0);
    EXPECT_FALSE(fs::exists(tree.CacheFolder("video") / "BundleFiles" / tree.FileOf("intro", "1.0.1", "video")));
    EXPECT_TRUE(mgr->IsNeedDownloadFromRemote("Assets/Common/shared.txt"));
}

TEST_F(BundleHotUpdateServiceTest, TheManagersFinishedWorkReadsAsASuccessAndACancellationAsAFailure) {
    StartService();
    const auto cleared = Run(service->ClearUselessCache());
    EXPECT_TRUE(cleared.IsSucceed()) << cleared.ErrMsg.value_or("");
    const auto downloaded = Run(service->DownloadNonUrgentRes());
    EXPECT_TRUE(downloaded.IsSucceed()) << downloaded.ErrMsg.value_or("");

    // Cancelled: the manager's text is the failure.
    auto hang = Engine::Bundles::ContentFault{};
    hang.files = "dyn_*";
    // Long enough to keep the downloads hanging until the abort below.
    hang.delayMs = 20000;
    // Two files are deleted from the cache so that the second run has something to fetch and does
    // not finish at once.
    for (auto& f : {"dyn_a", "dyn_b"}) fs::remove(tree.CacheFolder("main") / "BundleFiles" / tree.FileOf(f, "1.0.0"));
    for (auto& server : servers) server->AddFault(hang);
    auto task = service->DownloadNonUrgentRes();
    // The abort must wait until the downloader exists, otherwise there is no running download to
    // cancel.
    ASSERT_TRUE(Pump([&] { return mgr->DynamicResDownloader() != nullptr; }));
    mgr->AbortLoadingTask();
    const auto cancelled = Run(std::move(task));
    EXPECT_FALSE(cancelled.IsSucceed());
    EXPECT_NE(cancelled.ErrMsg.value_or("").find("DownloadNonUrgentRes Operation Canceled."), std::string::npos)
        << cancelled.ErrMsg.value_or("");
}

TEST_F(BundleHotUpdateServiceTest, UpdateManifestAndUpdateFilesSkipAMissingVideoPackage) {
    // A damaged shipped video manifest: the video package never comes up.
    auto manifest = tree.app / "Bundles" / "Android" / "video" / "video_1.0.0.manifest";
    std::string text = ZKTest::ReadFile(manifest);
    // Flips one bit in the middle of the text: the length stays the same, only the content no
    // longer matches.
    text[text.size() / 2] ^= 1;
    tree.dir.Write("app/Bundles/Android/video/video_1.0.0.manifest", text);
    tree.Pack("1.0.1", false);
    // The start as a whole reports a failure, yet the main package is usable and the service can
    // be built over it.
    StartService(false);
    ASSERT_EQ(mgr->VideoPackage(), nullptr);
    auto result = Run(service->UpdateManifest("1.0.1", 3));
    EXPECT_TRUE(result.IsSucceed()) << result.ErrMsg.value_or("");
    EXPECT_EQ(VersionOf("main"), "1.0.1");
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "UpdateManifest: no package \"video\", skipped."));
    // With no video package the download step works on main alone and still counts as a success.
    EXPECT_TRUE(Run(service->UpdateFiles(std::nullopt, {}, {}, {}, 3)).IsSucceed());
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/Common/shared.txt"));
}

}  // namespace
