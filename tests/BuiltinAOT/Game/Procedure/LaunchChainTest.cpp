// The launch chain frame by frame, from the resource start-up to the hand-over to the assembly load, against the
// real bundle resource manager, hot-update and version services, a scripted gate and recording stand-ins of the
// view and the SDK.
#include <gtest/gtest.h>

#include <algorithm>

#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/Procedure/ProcedureInitResource.h"
#include "FrameworkAOT/Utility/Util.h"
#include "LaunchHarness.h"

using namespace LaunchTest;
namespace fs = std::filesystem;

namespace {

const std::string kStart = "LaunchTest.ProcedureHarnessStart";
const std::string kInit = "ZK.Game.ProcedureInitResource";
const std::string kCheck = "ZK.Game.ProcedureHotUpdateCheckVersion";
const std::string kDownload = "ZK.Game.ProcedureHotUpdateDownloadFile";
const std::string kStore = "ZK.Game.ProcedureUpdateInAppStore";
const std::string kLoad = "ZK.Game.ProcedureLoadAssembly";

// Gives lines.size() for a text that is absent, so an "a before b" comparison fails when a is
// missing. It cannot tell that b is missing, which needs its own check.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), text) - lines.begin());
}

class LaunchChainTest : public LaunchHarness {};

struct CacheCase {
    const char* name;
    std::string stored;
    bool fix;
};
// gtest finds this by argument-dependent lookup, so it must stay in the struct's namespace. It
// makes a failure show the case name instead of a raw dump of the object.
void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }


// WithParamInterface is used instead of TestWithParam because the harness already brings in the
// gtest base class, and a second one would be ambiguous.
class LaunchCacheCheckTest : public LaunchHarness, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(LaunchCacheCheckTest, ACacheCheckRequestStartsStrongThenAgainAtMiddleAndIsGoneBeforeTheCheck) {
    const CacheCase& c = GetParam();
    StartLaunch(true, [&] {
        // An empty `stored` writes nothing, so the NotRequested case runs with the key absent, not
        // with an empty value.
        if (!c.stored.empty()) Norvane::Util::SetPlayerData(ZK::Game::ProcedureInitResource::NeedValidateCacheFileKey, c.stored);
    });
    // Stops at the resource start-up first: the key has to be gone by this point, and looking only
    // after the assembly load could not show when it was removed.
    ASSERT_TRUE(RunUntilProcedure(kInit));
    // Deleted (and saved) as the start-up begins, before any check ran.
    EXPECT_EQ(Norvane::Util::GetPlayerData(ZK::Game::ProcedureInitResource::NeedValidateCacheFileKey), "");
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    const auto lines = engineLog.Messages(Engine::LogType::Log);
    EXPECT_TRUE(
        engineLog.Contains(Engine::LogType::Log, std::string("need fix cache file: ") + (c.fix ? "true" : "false")));
    // Checked in both directions: the second initialisation must be logged when a fix was
    // requested and must not be when it was not. This also proves that the line exists before the
    // order is compared below.
    EXPECT_EQ(engineLog.Contains(Engine::LogType::Log, "ReInit resourceManager with verifyLevel : Middle"), c.fix);
    if (c.fix) {
        EXPECT_LT(IndexOf(lines, "need fix cache file: true"),
                  IndexOf(lines, "ReInit resourceManager with verifyLevel : Middle"));
    }
    EXPECT_TRUE(FrameworkLogContains("InitResourceManager init OK. use time(ms): "));
    EXPECT_EQ(Entered(), (std::vector<std::string>{kStart, kInit, kCheck, kLoad}));
}

// The generator turns the case name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CacheCheck, LaunchCacheCheckTest,
                         ::testing::Values(CacheCase{"Requested", "1", true}, CacheCase{"NotRequested", "", false}),
                         [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

// The flag travels from StartLaunch through the start procedure's static field into BaseMgr before
// the resource start-up is entered. With it off, the chain goes from there straight to the
// assembly load and the gate sees no request.
TEST_F(LaunchChainTest, WithHotUpdateOffTheVersionCheckIsSkipped) {
    StartLaunch(false);
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    EXPECT_EQ(Entered(), (std::vector<std::string>{kStart, kInit, kLoad}));
    EXPECT_EQ(GateRequests(), 0);
    // Asserted, not expected, because back() on an empty vector is undefined.
    ASSERT_FALSE(launchView->progressSet.empty());
    EXPECT_FLOAT_EQ(launchView->progressSet.back(), 0.05f);
}

struct BranchCase {
    const char* name;
    int updateType;
    std::string storedBackground;  // "BackGroundUpdateVersion" before the launch
    std::string next;
    std::string storedAfter;
};
void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.name; }


class LaunchBranchTest : public LaunchHarness, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(LaunchBranchTest, TheUpdateTypeChoosesTheNextProcedure) {
    const BranchCase& c = GetParam();
    tree.Pack("1.0.1", false);
    // The `||` binds tighter than `?:`, so types 0 and 4 name "1.0.0", the version StartLaunch
    // installs, and the others name the "1.0.1" packed above. Type 3, for example, answers with
    // target "1.0.1".
    defaultAnswer = {200, Answer(c.updateType, c.updateType == 0 || c.updateType == 4 ? "1.0.0" : "1.0.1")};
    StartLaunch(true, [&] {
        if (!c.storedBackground.empty())
            Norvane::Util::SetPlayerData(ZK::Game::IGameVersionService::BackGroundUpdateVersionKey, c.storedBackground);
    });
    ASSERT_TRUE(RunUntilProcedure(c.next));
    EXPECT_EQ(Entered(), (std::vector<std::string>{kStart, kInit, kCheck, c.next}));
    EXPECT_EQ(Norvane::Util::GetPlayerData(ZK::Game::IGameVersionService::BackGroundUpdateVersionKey), c.storedAfter);
    EXPECT_FLOAT_EQ(launchView->progressSet.back(), 0.1f);
    // The check's tip as it leaves; the assembly load, entered in the same frame, may already have set its own
    // (this tree has no hot-code manifest).
    std::vector<std::string> tips = launchView->tips;
    // Works on a copy, so the failure message below still prints the view's full list of tips.
    std::erase(tips, "Load HotUpdateAssembly config Failed");
    // The download procedure is exempt, since the last tip is not required to be the check's once
    // that procedure has been entered.
    EXPECT_TRUE(c.next == kDownload || (!tips.empty() && tips.back() == "check_version"))
        << testing::PrintToString(launchView->tips);
    if (c.next == kStore) {
        EXPECT_EQ(std::count(launchView->calls.begin(), launchView->calls.end(), "AlertUpdateApp"), 1);
        // Two seconds of game time with no procedure change. These frames bypass RunUntilProcedure
        // and so are not added to the record, which is why Current() is asked directly.
        player->RunFrames(20, 0.1);
        EXPECT_EQ(Current(), kStore) << "the launch ends at the store alert";
        EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, "跳转应用商店更新."));
    }
}

// Type 2 depends on the stored background version. Stored "1.0.1" equals the gate's target, so the
// launch goes to the download and the key ends up empty. Stored "1.0.2" differs, so the launch
// goes on to the assembly load and the value is kept. With nothing stored it also goes on to the
// load.
INSTANTIATE_TEST_SUITE_P(
    Branches, LaunchBranchTest,
    ::testing::Values(BranchCase{"NoUpdate", 0, "", kLoad, ""}, BranchCase{"ForceUpdateApp", 1, "", kStore, ""},
                      BranchCase{"BackgroundDownloaded", 2, "1.0.1", kDownload, ""},
                      BranchCase{"BackgroundOfAnotherVersion", 2, "1.0.2", kLoad, "1.0.2"},
                      BranchCase{"BackgroundNotDownloaded", 2, "", kLoad, ""},
                      BranchCase{"HotUpdate", 3, "", kDownload, ""}, BranchCase{"PreDownloadOnly", 4, "", kLoad, ""}),
    [](const ::testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

// The expected numbers follow from `failures`: alerts are failures / 3 rounded down, and requests
// are failures + 1 for the one that succeeds. Six failures give 2 alerts and 7 requests.
struct FailedCheckCase {
    const char* name;
    int failures;
    size_t alerts;
    int requests;
};
void PrintTo(const FailedCheckCase& c, std::ostream* os) { *os << c.name; }


class LaunchFailedCheckTest : public LaunchHarness, public ::testing::WithParamInterface<FailedCheckCase> {};

TEST_P(LaunchFailedCheckTest, EveryThreeFailedRequestsGiveOneRetryAlertAndAnsweringItStartsThreeMore) {
    const FailedCheckCase& c = GetParam();
    // Only the failures are scripted; the request after them gets the harness's default answer,
    // type 0, which ends the check.
    ScriptGate(std::vector<GateAnswer>(c.failures, GateAnswer{500, "gate down"}));
    StartLaunch();
    // Twice the default limit, as repeated failed requests take longer. The recording view answers
    // each alert with true at once, so no alert blocks the run.
    ASSERT_TRUE(RunUntilProcedure(kLoad, 120));
    EXPECT_EQ(launchView->alerts.size(), c.alerts);
    EXPECT_EQ(GateRequests(), c.requests);
    // With start position 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    for (const std::string& alert : launchView->alerts) EXPECT_EQ(alert.rfind("Query version failed:", 0), 0u) << alert;
}

INSTANTIATE_TEST_SUITE_P(FailedChecks, LaunchFailedCheckTest,
                         ::testing::Values(FailedCheckCase{"TwoFailures", 2, 0, 3},
                                           FailedCheckCase{"ThreeFailures", 3, 1, 4},
                                           FailedCheckCase{"SixFailures", 6, 2, 7}),
                         [](const ::testing::TestParamInfo<FailedCheckCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LaunchChainTest, AHotUpdateDownloadsWritesTheVersionAsksAgainAndGoesOnToTheAssemblyLoad) {
    tree.Pack("1.0.1", false);
    // One scripted answer asks for the update; the second check falls through to the default,
    // which reports no update for "1.0.1" and lets the chain leave the loop.
    ScriptGate({GateAnswer{200, Answer(3, "1.0.1")}});
    defaultAnswer = {200, Answer(0, "1.0.1")};
    StartLaunch();
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    // The version check is listed twice because the record merges only neighbouring repeats, and
    // the download lies between the two.
    EXPECT_EQ(Entered(), (std::vector<std::string>{kStart, kInit, kCheck, kDownload, kCheck, kLoad}));
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.1");
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/Common/shared.txt"));
    // Guards the index below. The second body must carry the new version, showing that the check
    // after the download reports what was just written.
    ASSERT_EQ(GateBodies().size(), 2u);
    EXPECT_NE(GateBodies()[1].find(R"("version":"1.0.1")"), std::string::npos) << GateBodies()[1];
    EXPECT_EQ(launchView->versions, (std::vector<std::string>{"1.0.0/1.0.1"}));
    EXPECT_NE(std::find(launchView->calls.begin(), launchView->calls.end(), "ResetProgress"), launchView->calls.end());
    const auto events = SdkEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "resource_update_begin"), 1);
    // Once at 100 % by name and once at the end of the sequence.
    EXPECT_EQ(std::count(events.begin(), events.end(), "resource_update_end"), 2);
    EXPECT_EQ(std::count(launchView->tips.begin(), launchView->tips.end(), "download_files"), 1);
}

}  // namespace

namespace {

TEST_F(LaunchChainTest, ABundleResetMidwayComesFromTheNextContentHost) {
    tree.Pack("1.0.1", false);
    const std::string file = tree.FileOf("common", "1.0.1");
    Engine::Bundles::ContentFault reset;
    reset.files = file;
    reset.resetAfter = 10;
    // Placed on servers[0], which StartLaunch configures as the main content host, and before the
    // launch so that the first request for the file already meets it. The fault names this one
    // file only.
    servers[0]->AddFault(reset);
    ScriptGate({GateAnswer{200, Answer(3, "1.0.1")}});
    defaultAnswer = {200, Answer(0, "1.0.1")};
    StartLaunch();
    ASSERT_TRUE(RunUntilProcedure(kLoad));
    // Lower bounds, because the number of attempts per host is not what is tested: the file must
    // have been asked of the main host and then of the first backup, servers[1].
    EXPECT_GE(servers[0]->RequestCount(file), 1u);
    EXPECT_GE(servers[1]->RequestCount(file), 1u);
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.1");
    EXPECT_FALSE(mgr->IsNeedDownloadFromRemote("Assets/Common/shared.txt"));
    // The view records every retry alert before answering it, so an empty list means that none was
    // raised.
    EXPECT_TRUE(launchView->alerts.empty()) << "a file's own retries need no alert";
}

}  // namespace
