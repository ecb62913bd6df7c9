// The crash agent: a child player that crashes on purpose leaves a report with the identity and scene data set
// before the crash (one whole report when two threads fault at once); the next start uploads it to the
// development server's collector once and deletes it after the collector took it or refused it for good. At
// start the folder is tidied within its bounds, and links in it are never followed. Also the report format and
// the escaping of values.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/DevCrashCollector.h"
#include "Engine/CrashAgent.h"
#include "Engine/CrashReportFile.h"
#include "Engine/EngineTypes.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "Engine/Type.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using Engine::CrashAgent;
using Engine::Bundles::DevContentServer;
using Engine::Bundles::DevCrashCollector;
namespace fs = std::filesystem;

namespace {

// A complete report as the writer makes it, with `tag` as its user id.
std::string ReportText(const std::string& tag) {
    // Only the app id and the user id are set here. A report that differs by its tag lets a test
    // tell from the content which file was sent.
    Engine::CrashIdentity id;
    id.appId = "0123456789";
    id.userId = tag;
    return std::string(Engine::kCrashReportMagic) + "\nkind: signal\nreason: SIGSEGV\ntime: 1766700000\npid: 42\n" +
           Engine::FormatIdentity(id) + "stack:\n./zkplayer(+0x1234) [0x5555]\nend\n";
}

// The names in a folder with the given extension (links included).
std::vector<std::string> NamesIn(const fs::path& folder, const std::string& extension) {
    std::vector<std::string> out;
    // With the error code a folder that doesn't exist gives an empty list instead of an exception,
    // so a test may ask about a folder that was never made.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == extension) out.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. Sorting lets the tests compare whole lists and take
    // the first name as the lowest.
    std::sort(out.begin(), out.end());
    return out;
}

// Writes to a page that may not be touched: a real segmentation fault.
class CrashOnUpdate : public Engine::ScriptComponent {
public:
    void Update() override {
        // The page is mapped with no access rights, so the write below faults for certain, unlike
        // a write through a stray pointer. The volatile access keeps the compiler from dropping a
        // store that nobody reads.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    }
};

// The forked child and the parent share only the files under dir: the child writes its report
// there and dies by a signal, so its copy of the fixture runs no destructor and the folder is
// still there for the parent's player.
struct CrashAgentFixture : ::testing::Test {
    ZKTest::TempDir dir;
    ZKTest::TempDir content;

    std::string deathTestStyle;

    void SetUp() override {
        // The crashing children fork this process while it runs no other thread.
        deathTestStyle = GTEST_FLAG_GET(death_test_style);
        // The fast style forks and runs the statement directly in the child, with the types
        // registered below already in place. The flag is global to the test program, hence the
        // saved value that TearDown puts back.
        GTEST_FLAG_SET(death_test_style, "fast");
        Engine::RegisterEngineTypes();
        Engine::RegisterType<CrashOnUpdate>("Test.CrashOnUpdate").Base<Engine::ScriptComponent>();
        // The agent is used through static calls, so what one test sets would otherwise reach the
        // next one. TearDown resets it again for tests outside this fixture.
        CrashAgent::Reset();
    }
    void TearDown() override {
        CrashAgent::Reset();
        GTEST_FLAG_SET(death_test_style, deathTestStyle);
    }

    // Each player made from this config uses the same dir, so a later player finds the reports an
    // earlier one left. With no argument there is no collector, and reports stay on disk.
    Engine::PlayerConfig Config(const std::string& collector = {}) {
        auto c = ZKTest::ManualPlayerConfig(dir);
        c.crashCollectorUrl = collector;
        return c;
    }

    // The child player: identity and scene data, then a real fault in a component's update.
    void CrashChild() {
        Engine::Player player(Config());
        // The version comes from here and is checked in the report. The user id is given later by
        // SetUserId, and the report must carry that later value.
        CrashAgent::ConfigDefault("", "1.0.0-1.0.3", "", 0);
        CrashAgent::Init("0123456789");
        CrashAgent::SetUserId("device-1");
        CrashAgent::SetDeviceModel("Simulated Phone");
        CrashAgent::AddSceneData("ServerId", "7");
        CrashAgent::AddSceneData("PlayerId", "first");
        // The same key a second time: the report must hold this value and not "first". Its line
        // break must come back from the parser as part of the value instead of starting a new line
        // of the report.
        CrashAgent::AddSceneData("PlayerId", "1234\nwith a line break");
        CrashAgent::EnableExceptionHandler();
        Engine::SceneObject::Create("Crasher")->AddComponent<CrashOnUpdate>();
        // The frame calls the component's Update, which faults, so this call doesn't return.
        player.RunFrame(0.016);
    }
};

TEST_F(CrashAgentFixture, ACrashedChildIsReportedAndTheNextStartUploadsTheReportOnce) {
    // The child has to die by SIGSEGV itself. A handler that wrote the report and then exited
    // normally would fail here.
    EXPECT_EXIT(CrashChild(), ::testing::KilledBySignal(SIGSEGV), "");

    // The server is made only after the child has been forked, which keeps the fork in a process
    // without the server running.
    DevContentServer server(content.Path());
    DevCrashCollector collector;
    collector.Mount(server);
    server.Start();
    const std::string url = server.BaseUrl() + DevCrashCollector::kPath;
    {
        Engine::Player player(Config(url));
        // The pending report is checked and its text kept before Init, because Init starts the
        // upload and the file is gone once the collector has taken it.
        ASSERT_EQ(CrashAgent::PendingReports().size(), 1u);
        const auto text = ZKTest::ReadFile(CrashAgent::PendingReports()[0]);
        auto report = Engine::ParseCrashReport(text);
        ASSERT_TRUE(report);
        EXPECT_TRUE(report->complete);
        EXPECT_EQ(report->Field("kind"), "signal");
        EXPECT_EQ(report->Field("reason"), "SIGSEGV");
        EXPECT_EQ(report->Field("app_id"), "0123456789");
        EXPECT_EQ(report->Field("version"), "1.0.0-1.0.3");
        EXPECT_EQ(report->Field("user_id"), "device-1");
        EXPECT_EQ(report->Field("device_model"), "Simulated Phone");
        EXPECT_EQ(report->Field("scene.ServerId"), "7");
        EXPECT_EQ(report->Field("scene.PlayerId"), "1234\nwith a line break");
        // A lower bound is enough to show that a clock time was written and not zero.
        EXPECT_GT(std::stoll(report->Field("time")), 1700000000);
        EXPECT_FALSE(report->stack.empty());

        CrashAgent::Init("0123456789");
        // Both conditions are needed. No upload in flight may also be true before the first one
        // started, and an attempt counted by the collector doesn't yet mean that the player has
        // handled the answer and deleted the file.
        ASSERT_TRUE(player.PumpUntil([&] { return CrashAgent::UploadsInFlight() == 0 && collector.Attempts() >= 1; }));
        EXPECT_EQ(collector.Count(), 1u);
        // The upload is the file byte for byte, compared with the text read before it was deleted.
        EXPECT_EQ(collector.Reports()[0], text);
        EXPECT_EQ(collector.AppIds()[0], "0123456789");
        EXPECT_TRUE(CrashAgent::PendingReports().empty());
    }
    {
        // A second start on the same folder with the same collector. Its counters run on over both
        // players, so one attempt in total means that this start sent nothing.
        Engine::Player player(Config(url));
        CrashAgent::Init("0123456789");
        player.RunFrames(3);
        EXPECT_EQ(collector.Attempts(), 1u);  // nothing left to send
    }
}

TEST_F(CrashAgentFixture, AnEscapingExceptionIsReportedAndARefusedUploadKeepsTheReport) {
    auto child = [this] {
        Engine::Player player(Config());
        CrashAgent::Init("abcdef0123");
        CrashAgent::EnableExceptionHandler();
        // An exception that leaves a thread's function ends in std::terminate and then abort, so
        // the join never returns and the child dies by SIGABRT. Terminate and the abort signal are
        // two chances to report the same crash.
        std::thread([] { throw std::runtime_error("nobody caught this"); }).join();
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGABRT), "");

    DevContentServer server(content.Path());
    DevCrashCollector collector;
    collector.Mount(server);
    server.Start();
    // One refusal with 503, after which the collector accepts again: the first start below is
    // turned away and the second one succeeds.
    collector.SetRefusal(503, 1);
    const std::string url = server.BaseUrl() + DevCrashCollector::kPath;
    {
        Engine::Player player(Config(url));
        ASSERT_EQ(CrashAgent::PendingReports().size(), 1u);  // one report, not a second one for the abort
        auto report = Engine::ParseCrashReport(ZKTest::ReadFile(CrashAgent::PendingReports()[0]));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->Field("kind"), "exception");
        EXPECT_EQ(report->Field("reason"), "std::runtime_error: nobody caught this");
        // The capture has to exist before Init, since the warning looked for below comes from the
        // upload that Init starts.
        Engine::LogCapture log;
        CrashAgent::Init("abcdef0123");
        ASSERT_TRUE(player.PumpUntil([&] { return CrashAgent::UploadsInFlight() == 0 && collector.Attempts() >= 1; }));
        EXPECT_EQ(collector.Count(), 0u);
        EXPECT_EQ(CrashAgent::PendingReports().size(), 1u);
        EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "kept for the next start"));
    }
    {
        Engine::Player player(Config(url));
        CrashAgent::Init("abcdef0123");
        // The refused attempt of the first start still counts, so this waits for the second
        // attempt in all, of which the collector stored one.
        ASSERT_TRUE(player.PumpUntil([&] { return CrashAgent::UploadsInFlight() == 0 && collector.Attempts() >= 2; }));
        EXPECT_EQ(collector.Count(), 1u);
        EXPECT_TRUE(CrashAgent::PendingReports().empty());
    }
}

TEST_F(CrashAgentFixture, WithoutACollectorReportsStayAndBadKeysAreRefused) {
    Engine::Player player(Config());
    Engine::LogCapture log;
    // A colon separates name and value in a line of the report, so a key that holds one is
    // refused. The value must not be stored either, which the empty lookup below shows.
    CrashAgent::AddSceneData("a:b", "x");
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "scene data key refused"));
    EXPECT_EQ(CrashAgent::SceneData("a:b"), "");
    std::filesystem::create_directories(CrashAgent::ReportFolder());
    const std::string identity = "app_id: x\n";
    // The writer is called directly, without a crash and with no stack frames, to leave one
    // finished report for Init to find.
    ASSERT_TRUE(Engine::WriteCrashReport(CrashAgent::ReportFolder().c_str(), "signal", "SIGBUS", identity.c_str(),
                                         identity.size(), nullptr, 0));
    CrashAgent::Init("x");
    player.RunFrames(2);
    EXPECT_EQ(CrashAgent::UploadsInFlight(), 0);
    EXPECT_EQ(CrashAgent::PendingReports().size(), 1u);
    EXPECT_FALSE(CrashAgent::IsDebuggerAttached());
}

// Both threads enter the crash handling at nearly the same moment. One report must come out whole,
// and the other thread may leave neither a second report nor a temporary file.
TEST_F(CrashAgentFixture, TwoThreadsFaultingAtOnceLeaveOneWholeReport) {
    auto child = [this] {
        Engine::Player player(Config());
        CrashAgent::Init("0123456789");
        CrashAgent::EnableExceptionHandler();
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A start line for the two threads: each one counts itself in ready and spins on go. The
        // faults are released only when both are running, as otherwise the first could kill the
        // process before the second had started.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        auto fault = [&] {
            ready.fetch_add(1);
            while (!go.load()) {
            }
            *static_cast<volatile int*>(page) = 1;
        };
        std::thread a(fault), b(fault);
        while (ready.load() < 2) {
        }
        go.store(true);
        // The joins only keep the child alive until a fault ends it; they don't return.
        a.join();
        b.join();
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGSEGV), "");

    // This player is needed for the folder's path only. Init isn't called, so nothing is tidied or
    // sent and the checks see exactly what the child left behind.
    Engine::Player player(Config());
    const fs::path folder = CrashAgent::ReportFolder();
    const auto reports = NamesIn(folder, Engine::kCrashReportExtension);
    ASSERT_EQ(reports.size(), 1u);
    auto report = Engine::ParseCrashReport(ZKTest::ReadFile(folder / reports[0]));
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->complete);
    EXPECT_EQ(report->Field("reason"), "SIGSEGV");
    EXPECT_EQ(NamesIn(folder, Engine::kCrashReportTempExtension), std::vector<std::string>{});
}

// At start, with no collector: unfinished reports of writers that died go (one of this process, being written
// now, stays); a report past the size bound goes unread; of the rest the oldest go past the count bound.
TEST_F(CrashAgentFixture, AtStartTheFolderIsTidiedWithinItsBounds) {
    Engine::Player player(Config());
    const fs::path folder = CrashAgent::ReportFolder();
    fs::create_directories(folder);
    // The reports are dated from an hour ago in steps of one second. Files written in a quick loop
    // could otherwise share a time, and it would be open which is the oldest.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Three more than the bound, so exactly r100, r101 and r102 have to go.
    const size_t total = CrashAgent::kMaxWaitingReports + 3;
    for (size_t i = 0; i < total; ++i) {
        // Counting from 100 keeps the numbers at three digits, so the order by name is also the
        // order by age and the first name left is the oldest report left.
        const std::string name = "r" + std::to_string(100 + i) + ".crash";
        dir.Write("persistent/crash-reports/" + name, ReportText(name));
        fs::last_write_time(folder / name, base + std::chrono::seconds(i));
    }
    // Listing alone applies no bound: all the reports are there until Init tidies the folder.
    ASSERT_EQ(CrashAgent::PendingReports().size(), total);
    // 100 MB of report (sparse, so cheap to make): dropped by its size, never read.
    const fs::path huge = dir.Write("persistent/crash-reports/huge.crash", ReportText("huge"));
    // 100 x 1048576 = 104857600 bytes, the number in the warning below. The file is also the
    // newest, so its age can't be why it goes, and it must not take a place from the reports that
    // are counted.
    fs::resize_file(huge, 100u << 20);
    const std::string otherPid = std::to_string(::getpid() + 1);
    const std::string ownPid = std::to_string(::getpid());
    dir.Write("persistent/crash-reports/1766700000-" + otherPid + "-0.tmp", "zk-crash-report 1\nkind: sig");
    dir.Write("persistent/crash-reports/stray.tmp", "");
    // The middle number of the name is the process id. This file has our own id and was written
    // just now, so it must be taken for a report still being written.
    const std::string writing = "1766700000-" + ownPid + "-7.tmp";
    dir.Write("persistent/crash-reports/" + writing, "zk-crash-report 1\n");
    const std::string oldOwn = "1766700000-" + ownPid + "-8.tmp";  // an earlier process with our id
    dir.Write("persistent/crash-reports/" + oldOwn, "zk-crash-report 1\n");
    // Only the time tells this file from the one above: the id is ours, but the last write was an
    // hour ago. It has to be set after the write, which would renew it.
    fs::last_write_time(folder / oldOwn, base);

    Engine::LogCapture log;
    CrashAgent::Init("0123456789");
    EXPECT_EQ(NamesIn(folder, ".tmp"), std::vector<std::string>{writing});
    const auto left = NamesIn(folder, ".crash");
    ASSERT_EQ(left.size(), CrashAgent::kMaxWaitingReports);
    EXPECT_EQ(left.front(), "r103.crash");  // r100 to r102 were the oldest
    // Three reports past the count, one past the size and three unfinished files (another
    // process's, the stray one and the old one with our id): seven warnings, one for each file
    // removed.
    EXPECT_EQ(log.Count(Engine::LogType::Warning), 3u + 1u + 3u);
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "dropped the oldest report \"r100.crash\""));
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "dropped the report \"huge.crash\" unsent: 104857600 bytes"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "removed the unfinished report \"stray.tmp\""));
}

// The collector's answer decides: 2xx and a refusal for good (4xx but 408 and 429) remove the report; a server
// error, 408, 429 and no answer at all keep it for the next start.
TEST_F(CrashAgentFixture, AReportRefusedForGoodIsDroppedAndOneThatMayPassLaterIsKept) {
    DevContentServer server(content.Path());
    DevCrashCollector collector;
    collector.Mount(server);
    server.Start();
    DevContentServer closed(content.Path());
    closed.Start();
    // The server ran just long enough to be given an address. Once it is stopped nobody listens
    // there, which makes the case without an answer.
    const std::string nowhere = closed.BaseUrl() + DevCrashCollector::kPath;
    closed.Stop();
    struct Case {
        int status;  // 0: nobody answers
        bool kept;
    };
    for (const Case c : {Case{201, false}, Case{400, false}, Case{404, false}, Case{413, false}, Case{408, true},
                         Case{429, true}, Case{500, true}, Case{503, true}, Case{0, true}}) {
        SCOPED_TRACE(c.status);
        // Each case has its own folder, so a report kept by one case is neither sent nor counted
        // in the next.
        ZKTest::TempDir data;
        auto config = ZKTest::ManualPlayerConfig(data);
        config.crashCollectorUrl = c.status ? server.BaseUrl() + DevCrashCollector::kPath : nowhere;
        Engine::Player player(config);
        data.Write("persistent/crash-reports/a.crash", ReportText("a"));
        // By integer division 201 / 100 is 2, so that case arms no refusal and the collector
        // accepts. The other codes are given for one upload.
        if (c.status / 100 != 2) collector.SetRefusal(c.status, 1);
        // The collector serves all the cases and its counter never starts over, so each case waits
        // for a rise above the value taken before Init.
        const size_t attempts = collector.Attempts();
        Engine::LogCapture log;
        CrashAgent::Init("0123456789");
        ASSERT_TRUE(player.PumpUntil([&] {
            // With status 0 the upload never reaches the collector. Waiting for its counter would
            // then run until the pump gives up, so the end of the upload alone decides.
            return CrashAgent::UploadsInFlight() == 0 && (c.status == 0 || collector.Attempts() > attempts);
        }));
        EXPECT_EQ(CrashAgent::PendingReports().size(), c.kept ? 1u : 0u);
        // This covers 400, 404 and 413. 408 and 429 are also in the 400s but keep the report, so
        // no such warning is expected for them.
        if (c.status / 100 == 4 && !c.kept) {
            EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "refused the report \"a.crash\" for good"));
        }
        // A refusal that was armed but not used up, as when nobody was reached, is cleared so that
        // it can't answer a later upload.
        collector.SetRefusal(0, 0);
    }
}

// Links in the reports folder lead outside it: none is read, sent or deleted, nor what it points to; a reports
// folder that is itself a link is not used at all.
TEST_F(CrashAgentFixture, LinksInTheReportsFolderAreNeverFollowed) {
    ZKTest::TempDir outside;
    const std::string victim = ReportText("outside");
    outside.Write("victim.crash", victim);
    outside.Write("victim.tmp", "zk-crash-report 1\n");
    // 1 MB is past the size bound of a report. If the link to it were followed, it would be
    // dropped as too large, which is another way to lose the file outside.
    fs::resize_file(outside.Write("huge.crash", victim), 1u << 20);
    fs::create_directories(outside / "folder.crash");
    // A snapshot of everything outside: path, size, content and time of the last write, sorted
    // because the listing has no fixed order. Comparing two of them shows a file deleted, added,
    // changed or merely rewritten with the same content.
    const auto before = [&] {
        std::vector<std::pair<std::string, fs::file_time_type>> state;
        for (const auto& e : fs::recursive_directory_iterator(outside.Path()))
            state.emplace_back(e.path().string() + ":" + std::to_string(e.is_regular_file() ? e.file_size() : 0) +
                                   ":" + (e.is_regular_file() ? ZKTest::ReadFile(e.path()) : std::string()),
                               e.last_write_time());
        std::sort(state.begin(), state.end());
        return state;
    };
    const auto untouched = before();

    DevContentServer server(content.Path());
    DevCrashCollector collector;
    collector.Mount(server);
    server.Start();
    const std::string url = server.BaseUrl() + DevCrashCollector::kPath;
    {
        Engine::Player player(Config(url));
        const fs::path folder = CrashAgent::ReportFolder();
        fs::create_directories(folder);
        // One real report among the links. Its upload proves that the folder was worked through,
        // so the links were passed over and not just never reached.
        dir.Write("persistent/crash-reports/mine.crash", ReportText("mine"));
        fs::create_symlink(outside / "victim.crash", folder / "link.crash");
        // Named like the unfinished report of another process, the kind that tidying removes.
        fs::create_symlink(outside / "victim.tmp", folder / "1766700000-1-0.tmp");
        fs::create_symlink(outside / "huge.crash", folder / "huge.crash");
        fs::create_symlink(outside / "folder.crash", folder / "folder.crash");
        CrashAgent::Init("0123456789");
        ASSERT_TRUE(player.PumpUntil([&] { return CrashAgent::UploadsInFlight() == 0 && collector.Attempts() >= 1; }));
        // A few more frames give a wrongly queued upload the time to show up before the count is
        // checked.
        player.RunFrames(3);
        ASSERT_EQ(collector.Count(), 1u);
        EXPECT_EQ(collector.Reports()[0], ReportText("mine"));
        EXPECT_EQ(CrashAgent::PendingReports(), std::vector<std::string>{});
        // The links themselves must stay too. is_symlink looks at the link and not at its target,
        // so a link replaced by a file would fail here.
        for (const char* link : {"link.crash", "1766700000-1-0.tmp", "huge.crash", "folder.crash"})
            EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
    }
    EXPECT_EQ(before(), untouched);
}

// A reports folder that is itself a link to a folder outside is not used: a crash writes nothing there, and nothing
// there is sent or removed.
TEST_F(CrashAgentFixture, AReportsFolderThatIsALinkIsNotUsed) {
    ZKTest::TempDir outside;
    const std::string theirs = ReportText("outside");
    outside.Write("theirs.crash", theirs);
    fs::create_directories(dir / "persistent");
    // The link is in place before any player starts, so the child that crashes and the later start
    // both meet it.
    fs::create_directory_symlink(outside.Path(), dir / "persistent" / "crash-reports");
    // The child must still die by its own signal even though it has nowhere to write a report.
    EXPECT_EXIT(CrashChild(), ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EQ(NamesIn(outside.Path(), ".crash"), std::vector<std::string>{"theirs.crash"});
    EXPECT_EQ(NamesIn(outside.Path(), ".tmp"), std::vector<std::string>{});

    DevContentServer server(content.Path());
    DevCrashCollector collector;
    collector.Mount(server);
    server.Start();
    {
        Engine::Player player(Config(server.BaseUrl() + DevCrashCollector::kPath));
        Engine::LogCapture log;
        CrashAgent::Init("0123456789");
        player.RunFrames(3);
        EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "is not a folder of its own"));
        EXPECT_EQ(CrashAgent::UploadsInFlight(), 0);
    }
    // The folder outside holds a whole report that could be sent, so no attempt at all means it
    // was never taken up.
    EXPECT_EQ(collector.Attempts(), 0u);
    EXPECT_EQ(ZKTest::ReadFile(outside / "theirs.crash"), theirs);
}

TEST(CrashReportFile, ValuesAreEscapedOneToALineAndReadBack) {
    Engine::CrashIdentity id;
    // In memory this is a, one backslash, b. A backslash in a value must come back as itself and
    // not be read as the start of an escape.
    id.appId = "a\\b";
    // Both line break characters are in the value. Left as they are, they would split the line and
    // the rest would be read as a line of its own.
    id.userId = "u\r\nv";
    id.sceneData = {{"ServerId", "7"}, {"GameVersion", "1.0.3"}};
    const std::string text = std::string(Engine::kCrashReportMagic) + "\nkind: signal\n" + Engine::FormatIdentity(id) +
                             "stack:\nframe one\nend\n";
    auto r = Engine::ParseCrashReport(text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Field("app_id"), "a\\b");
    EXPECT_EQ(r->Field("user_id"), "u\r\nv");
    EXPECT_EQ(r->Field("scene.GameVersion"), "1.0.3");
    EXPECT_EQ(r->stack, std::vector<std::string>{"frame one"});
    EXPECT_TRUE(r->complete);
    // A text that doesn't begin with the magic line is no report and gives no result.
    EXPECT_FALSE(Engine::ParseCrashReport("hello\n"));
    // The last four characters are "end" and its line break. Without them the report is still read
    // but counts as incomplete, which is how one cut off during writing can be told from a whole
    // one.
    EXPECT_FALSE(Engine::ParseCrashReport(text.substr(0, text.size() - 4))->complete);
}

}  // namespace
