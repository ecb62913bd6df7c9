// The download procedure and the resource start-up against a scripted hot-update service: the bar and the byte
// counts, the funnel steps, the restart rule for hot-update code, the retries and their pause, the cache cleaning,
// and a resource start-up that fails once.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/Procedure/ProcedureHotUpdateDownloadFile.h"
#include "Engine/Application.h"
#include "Engine/Time.h"
#include "LaunchHarness.h"

using namespace LaunchTest;
using ZK::Game::AOTGameEntry;
using ZK::Game::GameVersionService;
using ZK::Game::IHotUpdateService;
using ZK::Game::IHotUpdateView;
using ZK::Game::VersionCode;
using Result = IHotUpdateService::HotUpdateStepResult;
using UpdateType = IHotUpdateService::UpdateType;

namespace {

const std::string kCheck = "ZK.Game.ProcedureHotUpdateCheckVersion";
const std::string kDownload = "ZK.Game.ProcedureHotUpdateDownloadFile";
const std::string kLoad = "ZK.Game.ProcedureLoadAssembly";

// One attempt of UpdateFiles: what the downloaders report, then the answer.
struct Attempt {
    std::vector<std::array<int64_t, 4>> progress;  // totalCount, currentCount, totalBytes, currentBytes
    std::vector<std::string> files;                // files begun
    std::optional<std::string> error;
};

// A hot-update service whose answers are scripted: one update type per version check (the last one repeats), one
// attempt per UpdateFiles call (success once they run out).
class ScriptedService : public IHotUpdateService {
public:
    explicit ScriptedService(std::shared_ptr<IHotUpdateView> view) : m_View(std::move(view)) {}
    std::shared_ptr<IHotUpdateView> HotUpdateView() override { return m_View; }
    void CreateView() override {}
    void OnUpdate(float, float) override {}
    Engine::Task<Result> HotUpdateBegin() override { co_return Result(); }
    Engine::Task<Result> UpdateVersion(int) override {
        ++checks;
        if (onCheck) onCheck(checks);
        if (types.size() > 1) types.pop_front();
        if (types.front() == UpdateType::HotUpdate)
            GameVersionService::Instance()->SetRemoteVersion(VersionCode("1.0." + std::to_string(checks)));
        co_return Result();
    }
    UpdateType GetUpdateType() override { return types.front(); }
    Engine::Task<Result> UpdateManifest(std::optional<std::string>, int) override {
        ++manifests;
        co_return Result();
    }
    Engine::Task<Result> UpdateFiles(std::optional<std::string>, OnDownloadProgress onProgress,
                                     OnStartDownloadFile onStart, OnDownloadError, int) override {
        fileCallTimes.push_back(Engine::Time::CurrentTime());
        Attempt attempt;
        if (!attempts.empty()) {
            attempt = attempts.front();
            attempts.pop_front();
        }
        for (const auto& f : attempt.files) onStart.Invoke(f, 10);
        for (const auto& p : attempt.progress) {
            onProgress.Invoke(static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1]), p[2], p[3]);
            bar.push_back(m_View->GetProgress());
        }
        co_return Result(attempt.error);
    }
    Engine::Task<Result> ClearUselessCache() override {
        ++clears;
        co_return Result(std::string("complete."));
    }
    Engine::Task<Result> HotUpdateComplete() override { co_return Result(); }
    Engine::Task<Result> DownloadNonUrgentRes() override { co_return Result(); }
    Engine::Task<Result> StopDownloadNonUrgentRes() override { co_return Result(); }

    // The first check's type is dropped at the first check; list one per check.
    std::deque<UpdateType> types{UpdateType::NoUpdate, UpdateType::HotUpdate, UpdateType::NoUpdate};
    std::deque<Attempt> attempts;
    std::function<void(int check)> onCheck;
    std::vector<float> bar;
    std::vector<double> fileCallTimes;
    int checks = 0, manifests = 0, clears = 0;

private:
    std::shared_ptr<IHotUpdateView> m_View;
};

class DownloadProcedureTest : public LaunchHarness {
protected:
    void TearDown() override {
        ZK::FW::GlobalDataCache::Instance()->Remove(ZK::Game::ProcedureHotUpdateDownloadFile::DllLoadedKey);
        LaunchHarness::TearDown();
    }
    // The launch with the scripted service in place of the bundle one.
    void Start() {
        StartLaunch();
        AOTGameEntry::HotUpdateService = scripted;
        launchView->SetLoadingProgress(0);
    }
    std::shared_ptr<ScriptedService> scripted = std::make_shared<ScriptedService>(launchView);
};

TEST_F(DownloadProcedureTest, TheBarFollowsTheBytesAndEachFunnelStepIsSentOnce) {
    // The bar stands at 0.1 after the check. Reports of 0 of 0 bytes, 1/2, 1/4, 0.3111, all.
    scripted->attempts.push_back(
        Attempt{{{3, 0, 0, 0}, {3, 1, 1000, 500}, {3, 1, 1000, 250}, {3, 2, 1000, 311}, {3, 3, 1000, 1000}}, {}, {}});
    Start();
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    ASSERT_EQ(scripted->bar.size(), 5u);
    // No byte total is no division: the bar stays where the attempt started.
    EXPECT_FLOAT_EQ(scripted->bar[0], 0.1f);
    EXPECT_FLOAT_EQ(scripted->bar[1], 0.55f);
    EXPECT_FLOAT_EQ(scripted->bar[2], 0.325f);
    EXPECT_NEAR(scripted->bar[3], 0.38f, 1e-3);
    EXPECT_FLOAT_EQ(scripted->bar[4], 1.0f);
    for (float v : scripted->bar) EXPECT_FALSE(std::isnan(v));
    // 50 is no step; 32.5 sends 30; 38 sends nothing more; 100 sends the end by name; the sequence ends with it too.
    const auto events = SdkEvents();
    std::vector<std::string> funnel;
    for (const auto& e : events)
        if (e.rfind("resource_update", 0) == 0) funnel.push_back(e);
    EXPECT_EQ(funnel, (std::vector<std::string>{"resource_update_begin", "resource_update_30per", "resource_update_end",
                                                "resource_update_end"}));
    EXPECT_EQ(launchView->downloading,
              (std::vector<std::string>{"0/0", "500/1000", "250/1000", "311/1000", "1000/1000"}));
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.1");
    EXPECT_EQ(scripted->clears, 1);
}

TEST_F(DownloadProcedureTest, ALaterAttemptWithFewerBytesLeftContinuesTheCount) {
    scripted->attempts.push_back(Attempt{{{2, 0, 1000, 400}}, {}, std::string("reset")});
    scripted->attempts.push_back(Attempt{{{1, 1, 600, 600}}, {}, {}});
    Start();
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    EXPECT_EQ(launchView->downloading, (std::vector<std::string>{"400/1000", "1000/1000"}));
    ASSERT_EQ(launchView->alerts.size(), 1u);
    EXPECT_EQ(launchView->alerts[0], "Update files failed : reset.");
    // The next attempt comes a second of game time after the alert was answered.
    ASSERT_EQ(scripted->fileCallTimes.size(), 2u);
    EXPECT_GE(scripted->fileCallTimes[1] - launchView->alertTimes[0], 1.0 - 1e-6);
}

struct RestartCase {
    const char* name;
    bool dllLoadedBefore;   // assembly loading began before the first download
    bool dllLoadedBetween;  // ... or only between the first and the second download
    bool secondHasCode;
    bool quits;
};
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class DownloadRestartTest : public DownloadProcedureTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(DownloadRestartTest, HotCodeFromADownloadAfterLoadingBeganRestartsTheApp) {
    const RestartCase& c = GetParam();
    // Two hot updates in a row, then none.
    scripted->types = {UpdateType::NoUpdate, UpdateType::HotUpdate, UpdateType::HotUpdate, UpdateType::NoUpdate};
    scripted->attempts.push_back(Attempt{{{1, 1, 10, 10}}, {"main_hotcode_abc.bundle"}, {}});
    scripted->attempts.push_back(
        Attempt{{{1, 1, 10, 10}}, {c.secondHasCode ? "main_hotcode_def.bundle" : "main_ui_def.bundle"}, {}});
    auto& cache = *ZK::FW::GlobalDataCache::Instance();
    if (c.dllLoadedBefore) cache.Set(ZK::Game::ProcedureHotUpdateDownloadFile::DllLoadedKey, "1");
    scripted->onCheck = [&](int check) {
        if (check == 2 && c.dllLoadedBetween) cache.Set(ZK::Game::ProcedureHotUpdateDownloadFile::DllLoadedKey, "1");
    };
    Start();
    const bool reached = RunUntilProcedure(kLoad, 10);
    EXPECT_EQ(Engine::Application::IsQuitRequested(), c.quits);
    EXPECT_EQ(launchView->restartAlerts.size(), c.quits ? 1u : 0u);
    if (c.quits) {
        EXPECT_EQ(launchView->restartAlerts[0], "Application restart required.");
    } else {
        EXPECT_TRUE(reached);
    }
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "update main_hotcode_abc.bundle needs to restart app."));
}

INSTANTIATE_TEST_SUITE_P(
    HotCode, DownloadRestartTest,
    ::testing::Values(RestartCase{"BeforeLoading", false, false, false, false},
                      RestartCase{"AfterLoadingBegan", true, false, false, true},
                      // The first run's code came before loading; the second run has none: no restart.
                      RestartCase{"EarlierRunOnly", false, true, false, false},
                      RestartCase{"SecondRunAfterLoadingBegan", false, true, true, true}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadProcedureTest, APendingPreDownloadKeepsTheExpiredCache) {
    scripted->onCheck = [](int) { GameVersionService::Instance()->SetPreDownloadVersion(VersionCode("1.0.9")); };
    Start();
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    EXPECT_EQ(scripted->clears, 0);
    EXPECT_FALSE(engineLog.Contains(Engine::LogType::Log, "清理过期文件"));
}

TEST_F(LaunchHarness, AFailedResourceStartUpShowsTheRetryAlertAndStartsAgain) {
    // A damaged shipped video manifest fails the start-up; it is mended while the alert is up.
    const auto manifest = tree.app / "Bundles" / "Android" / "video" / "video_1.0.0.manifest";
    const std::string good = ZKTest::ReadFile(manifest);
    std::string bad = good;
    bad[bad.size() / 2] ^= 1;
    tree.dir.Write("app/Bundles/Android/video/video_1.0.0.manifest", bad);
    launchView->onAlert = [&] { tree.dir.Write("app/Bundles/Android/video/video_1.0.0.manifest", good); };
    StartLaunch();
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    ASSERT_EQ(launchView->alerts.size(), 1u);
    EXPECT_EQ(launchView->alerts[0], "Init resource failed");
    ASSERT_TRUE(mgr->VideoPackage());
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error, "InitResourceManager init failed, retry."));
}

}  // namespace
