// The version check against real development gates: the request as the gate receives it, version-aware answers,
// each scripted fault as a failed try with one retry alert after three, and the gate rotation in production.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <strings.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BuiltinAOT/Game/App/HotUpdateService/GateTestSupport.h"
#include "FrameworkAOT/Utility/Util.h"

using ZK::Game::GameVersionService;
using DevGate::GateFault;
using DevGate::GatePolicy;
using UpdateType = ZK::Game::IHotUpdateService::UpdateType;

namespace {

// gates[0] is the configured gate, gates[1] and gates[2] are its backups, as the rotation test
// below relies on.
class GameVersionServiceGateTest : public AppTest::GateFixture {};

GatePolicy Latest(const std::string& version) {
    GatePolicy p;
    p.latestVersion = version;
    return p;
}

// HTTP header names ignore case, so the names are compared that way. "(none)" keeps a missing
// header apart from an empty one.
std::string HeaderOf(const nlohmann::json& entry, const std::string& name) {
    for (auto it = entry["headers"].begin(); it != entry["headers"].end(); ++it)
        if (strcasecmp(it.key().c_str(), name.c_str()) == 0) return it->get<std::string>();
    return "(none)";
}

TEST_F(GameVersionServiceGateTest, TheGateReceivesTheExactBodyAndContentType) {
    // The id holds quotes and a non-ASCII letter: the quotes must arrive escaped and the letter as
    // plain UTF-8.
    Norvane::Util::s_SDKGetDeviceIDFunc = [] { return std::string("dev \"7\" ü"); };
    Start("Develop");
    EXPECT_EQ(Check(1), "");
    // The hook is a static, so it is cleared before the first ASSERT, which could leave the test
    // early and pass it on to later tests.
    Norvane::Util::s_SDKGetDeviceIDFunc = nullptr;
    auto log = GateLog(0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/auth/checkupdate");
    const std::string expected =
        R"({"device_id":"dev \"7\" ü","version":"1.0.0","pkg_version":"1.0.0","pkg_name":"com.zk.game"})";
    EXPECT_EQ(log[0]["body"], expected);
    // Base64 writes four characters for each started group of three bytes, so 100 bytes would give
    // 102 / 3 * 4 = 136. The size counts bytes, and the letter ü has two.
    EXPECT_EQ(log[0]["bodyBase64"].get<std::string>().size(), (expected.size() + 2) / 3 * 4);
    EXPECT_EQ(HeaderOf(log[0], "Content-Type"), "application/json;charset=utf-8");
}

// Check returns the error text, "" for success. At 1.0.0 the answer is a hot update to 1.0.5; once
// 1.0.5 is saved as the local version, the same gate answers with no update.
TEST_F(GameVersionServiceGateTest, ACurrentClientGetsNoUpdateAndAStaleOneTheLatestVersion) {
    gates[0]->SetPolicy(Latest("1.0.5"));
    Start("Develop");
    EXPECT_EQ(Check(3), "");
    EXPECT_EQ(service->UpdateType(), UpdateType::HotUpdate);
    EXPECT_EQ(service->RemoteVersion().ToString(), "1.0.5");
    // The local version changes only when files were downloaded, never through the remote version.
    EXPECT_EQ(service->LocalVersion().ToString(), "1.0.0");
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.0");

    service->SaveLocalVersion("1.0.5");  // as the download step does when it is done
    EXPECT_EQ(Check(3), "");
    EXPECT_EQ(service->UpdateType(), UpdateType::NoUpdate);
    EXPECT_EQ(service->RemoteVersion().ToString(), "1.0.5");
    // One request for each check: the tries left over after a success are not used.
    EXPECT_EQ(GateLog(0).size(), 2u);
}

// The app is at 1.0.0 and the lowest supported is 1.1.0, so the forced app update wins over the
// hot update to 1.0.5 that is also on offer.
TEST_F(GameVersionServiceGateTest, AnAppBelowTheLowestSupportedVersionMustUpdateTheApp) {
    GatePolicy p = Latest("1.0.5");
    p.lowestAppVersion = "1.1.0";
    gates[0]->SetPolicy(p);
    Start("Develop");
    EXPECT_EQ(Check(1), "");
    EXPECT_EQ(service->UpdateType(), UpdateType::ForceUpdateApp);
}

TEST_F(GameVersionServiceGateTest, EachFaultIsAFailedTryAndThreeGiveOneRetryAlert) {
    // A short timeout, so that the Delay fault's 2500 ms run past it.
    GameVersionService::CheckVersionTimeout = 1;
    // The last number is how many requests a fault spoils. With 3, the first round of tries fails
    // completely and the round after the alert succeeds at once.
    const GateFault faults[] = {
        {GateFault::Kind::Status, 500, std::string(600, 'x'), 0, 3},
        {GateFault::Kind::Delay, 500, "", 2500, 3},
        {GateFault::Kind::Reset, 500, "", 0, 3},
        {GateFault::Kind::NotJson, 500, "", 0, 3},
        {GateFault::Kind::BadTarget, 500, "", 0, 3},
        {GateFault::Kind::UnknownUpdateType, 500, "", 0, 3},
    };
    gates[0]->SetPolicy(Latest("1.0.5"));
    Start("Develop");
    // The gate's count runs on through all faults, so the expected number is a running total too.
    size_t requests = 0;
    for (const GateFault& fault : faults) {
        SCOPED_TRACE(GateFault::KindName(fault.kind));
        gates[0]->SetFaults({fault});
        view->alerts.clear();
        view->hintsShown = 0;
        logHelper->lines.clear();
        EXPECT_EQ(CheckLikeTheLaunch(), 1);
        EXPECT_EQ(view->alerts.size(), 1u);
        EXPECT_EQ(view->hintsShown, 3);
        // Three spoiled requests and the good one after the alert.
        requests += 4;
        EXPECT_EQ(gates[0]->RequestCount(), requests);
        // No fault may be left over, or it would spoil the first request of the next case.
        EXPECT_EQ(gates[0]->PendingFaults(), 0);
        size_t failures = 0;
        // rfind with position 0 tests whether the line starts with the prefix; text further in
        // does not count.
        for (const auto& line : logHelper->lines)
            if (line.message.rfind("CheckUpdateVersion failed: err:\n" + std::string(29, ' '), 0) == 0) ++failures;
        EXPECT_EQ(failures, 3u);
        // Nothing of a bad answer was taken over; the good one after it was.
        EXPECT_EQ(service->UpdateType(), UpdateType::HotUpdate);
        EXPECT_EQ(service->RemoteVersion().ToString(), "1.0.5");
    }
}

TEST_F(GameVersionServiceGateTest, AFailureLogsTheResponseCutTo500Characters) {
    gates[0]->SetFaults({{GateFault::Kind::Status, 503, std::string(600, 'y'), 0, 1}});
    Start("Develop");
    EXPECT_NE(Check(1), "");
    std::vector<std::string> errors;
    for (const auto& line : logHelper->lines)
        if (line.level == ZKTest::RecordingLogHelper::ELogLevel::Error) errors.push_back(line.message);
    // One failed try logs one error line, and the ASSERT guards the errors[0] below.
    ASSERT_EQ(errors.size(), 1u);
    // The 600 characters sent are cut to 500, followed by an ellipsis character and the status
    // code.
    const std::string tail = ", rsp:" + std::string(500, 'y') + "\u2026, code: 503";
    // Without this check the subtraction below would wrap around for a message shorter than the
    // tail.
    ASSERT_GE(errors[0].size(), tail.size());
    EXPECT_EQ(errors[0].substr(errors[0].size() - tail.size()), tail);
}

// A hostile answer of any shape or size is one failed try whose error text, log lines and retry alert stay short.
TEST_F(GameVersionServiceGateTest, AHostileAnswerIsAFailedTryQuotedShort) {
    // Wraps a 1 in nested arrays: deep(2) gives "[[1]]".
    auto deep = [](size_t levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
    // Valid members without their braces. Only the padding added to them makes the 20 MB answer a
    // bad one.
    const std::string good = R"("UpdateType":1,"target":"1.0.5","preDownload":"")";
    // 300,000 levels take about 600,000 bytes and meet the size limit first, while 30,000 levels
    // take about 60,000, fit into 65536 and meet the nesting limit. The last UpdateType is 2^32 +
    // 1, which would turn into the valid 1 if it were cut to 32 bits.
    struct Case {
        const char* name;
        std::string body;
        const char* error;
    } cases[] = {
        {"target 300,000 levels deep", R"({"UpdateType":1,"target":)" + deep(300000) + "}",
         "The answer is larger than its limit of 65536 bytes"},
        {"UpdateType 30,000 levels deep", R"({"target":"1.0.5","UpdateType":)" + deep(30000) + "}",
         "nests deeper than its limit of 32 levels"},
        {"preDownload 30,000 levels deep", R"({"target":"1.0.5","preDownload":)" + deep(30000) + "}",
         "nests deeper than its limit of 32 levels"},
        {"a long bad target", R"({"UpdateType":1,"target":")" + std::string(60000, '7') + "\"}",
         "no valid target version: \"777777"},
        {"a long bad preDownload", R"({"target":"1.0.5","preDownload":")" + std::string(60000, 'p') + "\"}",
         "invalid preDownload version: \"pppp"},
        {"a 20 MB answer", "{" + good + R"(,"pad":")" + std::string(20 << 20, 'z') + "\"}",
         "The answer is larger than its limit of 65536 bytes"},
        {"UpdateType past 32 bits", R"({"target":"1.0.5","UpdateType":4294967297})", "unknown UpdateType: 4294967297"},
    };
    Start("Develop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent with status 200, so the content alone has to make the try fail.
        gates[0]->SetFaults({{GateFault::Kind::Status, 200, c.body, 0, 1}});
        logHelper->lines.clear();
        engineLog.Clear();
        const std::string error = Check(1);
        EXPECT_NE(error.find(c.error), std::string::npos) << error.substr(0, 300);
        // Bodies of 60,000 bytes and more are behind these errors, so the bound shows that the
        // quoted part is cut.
        EXPECT_LT(error.size(), 300u);
        // What the launch shows the player: "Query version failed : " + error + ".".
        for (const auto& line : logHelper->lines) EXPECT_LT(line.message.size(), 1200u) << line.message.substr(0, 300);
        for (const auto& entry : engineLog.Entries()) EXPECT_LT(entry.message.size(), 1200u);
        // A refused answer leaves the service as it was: no update, and the remote version still
        // 1.0.0.
        EXPECT_EQ(service->UpdateType(), UpdateType::NoUpdate);
        EXPECT_EQ(service->RemoteVersion().ToString(), "1.0.0");
    }
    EXPECT_EQ(Check(1), "");  // the gate's own answer after them is taken
}

// Each failure moves on to the next address and wraps round after the last: gate, backup 1, backup
// 2, gate again. The fourth failure leaves backup 1 chosen.
TEST_F(GameVersionServiceGateTest, InProductionFailuresRotateThroughTheBackupGates) {
    for (auto& gate : gates) gate->SetFaults({{GateFault::Kind::Status, 500, "down", 0, 10}});
    Start("Production");
    EXPECT_NE(Check(4), "");
    EXPECT_EQ(GateLog(0).size(), 2u);  // tries 1 and 4
    EXPECT_EQ(GateLog(1).size(), 1u);
    EXPECT_EQ(GateLog(2).size(), 1u);
    auto events = GuideEvents();
    ASSERT_EQ(events.size(), 4u);
    const std::string b1 = gates[1]->BaseUrl(), b2 = gates[2]->BaseUrl(), g = gates[0]->BaseUrl();
    // Each event names the address switched to, not the one that failed, and its id is the number
    // of the failed try. The first failure at the gate therefore reports b1 with id "1".
    const std::string types[] = {b1, b2, g, b1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].name, "RU_ACC_SWITCH");
        EXPECT_EQ(events[i].type, types[i]);
        EXPECT_EQ(events[i].id, std::to_string(i + 1));
    }
    // The choice survives the check: the next one starts at backup 1.
    EXPECT_TRUE(service->IsUseBackup());
    EXPECT_EQ(service->GetBackupHost(), Backup(1));
    for (auto& gate : gates) gate->SetFaults({});
    EXPECT_EQ(Check(1), "");
    // One request from the rotation above and one from the check just made.
    EXPECT_EQ(GateLog(1).size(), 2u);
}

// Even "PreRelease" does not rotate: three failures stay at the gate, and no switch event is sent.
TEST_F(GameVersionServiceGateTest, OutsideProductionEveryTryGoesToTheGate) {
    gates[0]->SetFaults({{GateFault::Kind::Status, 500, "down", 0, 3}});
    Start("PreRelease");
    EXPECT_NE(Check(3), "");
    EXPECT_EQ(GateLog(0).size(), 3u);
    EXPECT_TRUE(GateLog(1).empty());
    EXPECT_TRUE(GateLog(2).empty());
    EXPECT_TRUE(GuideEvents().empty());
    EXPECT_FALSE(service->IsUseBackup());
}

TEST_F(GameVersionServiceGateTest, NoRetriesStillMakesOneRequest) {
    gates[0]->SetFaults({{GateFault::Kind::Status, 500, "down", 0, 5}});
    Start("Develop");
    // Zero and a negative number both count as one try, so the two rounds make two requests.
    for (int tries : {0, -3}) EXPECT_NE(Check(tries), "") << tries;
    EXPECT_EQ(gates[0]->RequestCount(), 2u);
}

// A pre-download version is kept only if it is newer than the target: 1.0.6 against 1.0.5 stays,
// 1.0.5 against 1.0.5 is dropped.
TEST_F(GameVersionServiceGateTest, TheAnswerSetsThePreDownloadBackgroundCountryAndAuditValues) {
    struct Case {
        const char* latest;
        // The type the gate gives a client behind the latest version: 3 leads to HotUpdate, 2 to
        // HotUpdateInBackGround. In the first row the client is current, so NoUpdate comes back in
        // spite of the 3.
        int staleType;
        const char* preDownload;
        // Without a value the gate sends no country; Country() is then "", the same as for an
        // empty one.
        std::optional<std::string> country;
        UpdateType type;
        const char* keptPreDownload;
        const char* background;
    };
    const Case cases[] = {
        {"1.0.0", 3, "1.0.0", std::nullopt, UpdateType::NoUpdate, "", ""},      // not newer than local: dropped
        {"1.0.5", 3, "1.0.6", "RU", UpdateType::HotUpdate, "1.0.6", ""},        // newer than the target: kept
        {"1.0.5", 3, "1.0.5", "RU", UpdateType::HotUpdate, "", ""},             // equal to the target: dropped
        {"1.0.5", 2, "", "", UpdateType::HotUpdateInBackGround, "", "1.0.5"},   // a background update
    };
    // One service goes through all the rows, so each answer has to replace what the last one set.
    // The third row, for example, must clear the 1.0.6 that the second row left.
    Start("Develop");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.latest) + " " + c.preDownload);
        GatePolicy p = Latest(c.latest);
        p.staleUpdateType = c.staleType;
        p.preDownloadVersion = c.preDownload;
        p.country = c.country;
        // Set for the two HotUpdate rows only, so the flag is seen turning on and then off again.
        p.isAudit = c.type == UpdateType::HotUpdate;
        p.whiteDeviceIds = {"0x0"};
        gates[0]->SetPolicy(p);
        EXPECT_EQ(Check(1), "");
        EXPECT_EQ(service->UpdateType(), c.type);
        EXPECT_EQ(service->PreDownloadVersion().ToString(), c.keptPreDownload);
        EXPECT_EQ(service->DownloadInBackGroundVersion().ToString(), c.background);
        EXPECT_EQ(service->Country(), c.country.value_or(""));
        EXPECT_EQ(service->IsAuditVersion(), c.type == UpdateType::HotUpdate);
        EXPECT_TRUE(service->IsWhiteDevice());
    }
}

// The first try fails and the second succeeds. The hint goes up once and down once, and the tip
// for the second try has its own text.
TEST_F(GameVersionServiceGateTest, TheViewShowsTheCheckTipsAndTheNetworkHint) {
    gates[0]->SetFaults({{GateFault::Kind::Status, 500, "down", 0, 1}});
    Start("Develop");
    EXPECT_EQ(Check(2), "");
    EXPECT_EQ(view->tipsUp, (std::vector<std::string>{"check version", "retry check version"}));
    EXPECT_EQ(view->tips, (std::vector<std::string>{"check_version"}));
    EXPECT_EQ(view->hintsShown, 1);
    EXPECT_EQ(view->hintsHidden, 1);
}

// The gate as its own program: started on a free port, answering, logging to its file, stopped by SIGTERM.
TEST_F(GameVersionServiceGateTest, TheGateProgramRunsAsAChildProcess) {
    dir.Write("policy.json", R"({"latestVersion": "1.2.0", "country": "DE"})");
    const std::string logFile = (dir / "child.jsonl").string();
    // The child's standard output goes into this pipe, because the port it picked is only known
    // from the line it prints.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string policy = (dir / "policy.json").string();
    // Port 0 lets the system choose a free port. The reset fault spoils one request, which the
    // second try of the check makes up for.
    std::vector<std::string> args = {"devgate", "--policy", policy, "--log", logFile, "--port", "0",
                                     "--fault", R"({"kind": "reset"})"};
    // The pointers lead into the strings of args, so args must stay unchanged until the spawn is
    // done. posix_spawn needs the null at the end.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ZK_DEVGATE_EXE, &actions, nullptr, argv.data(), environ);
    // The parent also closes its own write end after the spawn. If it stayed open, the read loop
    // below would wait forever for a child that ended before printing its line.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0);
    // Stops the child on every way out of the test; waits for it once.
    struct Child {
        pid_t pid;
        int status = -1;
        // Can be called twice: pid is set to 0 once the child has been waited for, and a later
        // call returns the kept status without signalling a process number that may be in use
        // again.
        int Stop() {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, &status, 0);
                pid = 0;
            }
            return status;
        }
        // Covers the ASSERTs below, which leave the test early.
        ~Child() { Stop(); }
    } child{pid};
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::string prefix = "serving http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string url = line.substr(8, line.find(' ', prefix.size()) - 8);

    WritePackageFile("stage", "Develop");
    Start("Develop");
    // Point the configured gate at the child.
    WritePackageFile("config.json", nlohmann::json{{"Develop", {{"Gate", url}}}}.dump());
    // The configuration is read once and kept, so it has to be reset before LoadConfig can see the
    // new file.
    ZK::Game::AppConfig::ResetForTests();
    ZK::Game::AppConfig::LoadConfig();
    EXPECT_EQ(Check(2), "");
    EXPECT_EQ(service->RemoteVersion().ToString(), "1.2.0");
    EXPECT_EQ(service->Country(), "DE");

    // Stopped before its log is read, so the child has finished writing.
    const int status = child.Stop();
    // A normal exit with code 0: the child ends by itself on SIGTERM and is not killed by it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto log = DevGate::DevGateServer::ReadLog(logFile);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["fault"], "reset");
    EXPECT_TRUE(log[1]["fault"].is_null());
}

}  // namespace
