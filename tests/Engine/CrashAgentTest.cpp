// The crash agent: a child player that crashes on purpose leaves a report with the identity and scene data set
// before the crash; the next start uploads it to the development server's collector once and deletes it only
// after the collector took it. Also the report format and the escaping of values.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>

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

namespace {

// Writes to a page that may not be touched: a real segmentation fault.
class CrashOnUpdate : public Engine::ScriptComponent {
public:
    void Update() override {
        // The page is mapped with no access rights, so the store below faults whatever its value;
        // volatile keeps the compiler from dropping a write whose result nobody reads.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    }
};

struct CrashAgentFixture : ::testing::Test {
    // The child that crashes and the players built afterwards share this folder through Config(),
    // which is how a later start finds the report an earlier process left.
    ZKTest::TempDir dir;
    ZKTest::TempDir content;

    void SetUp() override {
        // The fast style forks and runs the statement at once in the copy, so the child writes
        // into the dir made above. The threadsafe style would run the binary again and build the
        // fixture a second time.
        GTEST_FLAG_SET(death_test_style, "fast");
        Engine::RegisterEngineTypes();
        Engine::RegisterType<CrashOnUpdate>("Test.CrashOnUpdate").Base<Engine::ScriptComponent>();
        // The agent is used through static calls, so what one test sets would outlive it; the
        // reset here and the one in TearDown keep identity, scene data and handlers of one test
        // out of the next.
        CrashAgent::Reset();
    }
    void TearDown() override { CrashAgent::Reset(); }

    // With the default empty collector address nothing is uploaded: Init() then starts no upload
    // and a pending report stays on disk.
    Engine::PlayerConfig Config(const std::string& collector = {}) {
        auto c = ZKTest::ManualPlayerConfig(dir);
        c.crashCollectorUrl = collector;
        return c;
    }

    // The child player: identity and scene data, then a real fault in a component's update.
    void CrashChild() {
        Engine::Player player(Config());
        CrashAgent::ConfigDefault("", "1.0.0-1.0.3", "", 0);
        CrashAgent::Init("0123456789");
        CrashAgent::SetUserId("device-1");
        CrashAgent::SetDeviceModel("Simulated Phone");
        CrashAgent::AddSceneData("ServerId", "7");
        // The same key is set twice on purpose: the report must hold the later value, and that
        // value carries a line break that must not split its field.
        CrashAgent::AddSceneData("PlayerId", "first");
        CrashAgent::AddSceneData("PlayerId", "1234\nwith a line break");
        CrashAgent::EnableExceptionHandler();
        Engine::SceneObject::Create("Crasher")->AddComponent<CrashOnUpdate>();
        // One frame is enough, since it runs the component's Update. The call does not return, so
        // the player's destructor does not run in the child.
        player.RunFrame(0.016);
    }
};

TEST_F(CrashAgentFixture, ACrashedChildIsReportedAndTheNextStartUploadsTheReportOnce) {
    // The child must die of SIGSEGV itself: if the agent's handler wrote the report and then
    // exited normally, this check would fail.
    EXPECT_EXIT(CrashChild(), ::testing::KilledBySignal(SIGSEGV), "");

    // The server starts only after the child is dead, so an attempt counted below can only come
    // from a later start.
    DevContentServer server(content.Path());
    DevCrashCollector collector;
    collector.Mount(server);
    server.Start();
    const std::string url = server.BaseUrl() + DevCrashCollector::kPath;
    {
        // Each block with its own player stands for one start of the game; the collector lives
        // outside the blocks and keeps its counts across them.
        Engine::Player player(Config(url));
        ASSERT_EQ(CrashAgent::PendingReports().size(), 1u);
        // The text is read before Init(), because the upload that Init() starts deletes the file
        // once it is accepted, and the collector's copy is compared with this text.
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
        EXPECT_GT(std::stoll(report->Field("time")), 1700000000);
        EXPECT_FALSE(report->stack.empty());

        CrashAgent::Init("0123456789");
        // Both conditions are needed: zero uploads in flight is also true before the first one
        // starts, and an attempt is counted before the agent has necessarily dealt with the
        // answer.
        ASSERT_TRUE(player.PumpUntil([&] { return CrashAgent::UploadsInFlight() == 0 && collector.Attempts() >= 1; }));
        EXPECT_EQ(collector.Count(), 1u);
        EXPECT_EQ(collector.Reports()[0], text);
        EXPECT_EQ(collector.AppIds()[0], "0123456789");
        EXPECT_TRUE(CrashAgent::PendingReports().empty());
    }
    {
        Engine::Player player(Config(url));
        CrashAgent::Init("0123456789");
        // A few frames give a wrongly started second upload the chance to show up in the attempts.
        player.RunFrames(3);
        EXPECT_EQ(collector.Attempts(), 1u);  // nothing left to send
    }
}

TEST_F(CrashAgentFixture, AnEscapingExceptionIsReportedAndARefusedUploadKeepsTheReport) {
    auto child = [this] {
        Engine::Player player(Config());
        CrashAgent::Init("abcdef0123");
        CrashAgent::EnableExceptionHandler();
        // An exception that leaves a thread's function calls std::terminate, which aborts the
        // process; so the child ends with SIGABRT and join() never returns.
        std::thread([] { throw std::runtime_error("nobody caught this"); }).join();
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGABRT), "");

    DevContentServer server(content.Path());
    DevCrashCollector collector;
    collector.Mount(server);
    server.Start();
    // One refusal only: the first upload is answered with 503 and the second is taken, which is
    // what the two starts below rely on.
    collector.SetRefusal(503, 1);
    const std::string url = server.BaseUrl() + DevCrashCollector::kPath;
    {
        Engine::Player player(Config(url));
        ASSERT_EQ(CrashAgent::PendingReports().size(), 1u);  // one report, not a second one for the abort
        auto report = Engine::ParseCrashReport(ZKTest::ReadFile(CrashAgent::PendingReports()[0]));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->Field("kind"), "exception");
        EXPECT_EQ(report->Field("reason"), "std::runtime_error: nobody caught this");
        // The capture begins before Init(), so that the warning about the refused upload falls
        // inside it.
        Engine::LogCapture log;
        CrashAgent::Init("abcdef0123");
        ASSERT_TRUE(player.PumpUntil([&] { return CrashAgent::UploadsInFlight() == 0 && collector.Attempts() >= 1; }));
        // A refused upload counts as an attempt but not as a report taken, so here Attempts() is 1
        // and Count() is 0.
        EXPECT_EQ(collector.Count(), 0u);
        EXPECT_EQ(CrashAgent::PendingReports().size(), 1u);
        EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "kept for the next start"));
    }
    {
        Engine::Player player(Config(url));
        CrashAgent::Init("abcdef0123");
        // The collector already counted the refused attempt, so this start waits for the second
        // one.
        ASSERT_TRUE(player.PumpUntil([&] { return CrashAgent::UploadsInFlight() == 0 && collector.Attempts() >= 2; }));
        EXPECT_EQ(collector.Count(), 1u);
        EXPECT_TRUE(CrashAgent::PendingReports().empty());
    }
}

TEST_F(CrashAgentFixture, WithoutACollectorReportsStayAndBadKeysAreRefused) {
    Engine::Player player(Config());
    Engine::LogCapture log;
    // A colon separates name and value in a report line, so a key that contains one is refused
    // with a warning and not stored.
    CrashAgent::AddSceneData("a:b", "x");
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "scene data key refused"));
    EXPECT_EQ(CrashAgent::SceneData("a:b"), "");
    std::filesystem::create_directories(CrashAgent::ReportFolder());
    // The report is written directly, without a crash, and takes its identity as lines already
    // formatted.
    const std::string identity = "app_id: x\n";
    ASSERT_TRUE(Engine::WriteCrashReport(CrashAgent::ReportFolder().c_str(), "signal", "SIGBUS", identity.c_str(),
                                         identity.size(), nullptr, 0));
    CrashAgent::Init("x");
    player.RunFrames(2);
    EXPECT_EQ(CrashAgent::UploadsInFlight(), 0);
    EXPECT_EQ(CrashAgent::PendingReports().size(), 1u);
    EXPECT_FALSE(CrashAgent::IsDebuggerAttached());
}

TEST(CrashReportFile, ValuesAreEscapedOneToALineAndReadBack) {
    Engine::CrashIdentity id;
    id.appId = "a\\b";
    // Written raw, this value would break its line in two; it has to come back with both
    // characters intact.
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
    EXPECT_FALSE(Engine::ParseCrashReport("hello\n"));
    // Cutting four characters removes exactly the closing "end\n". The rest still parses, but the
    // report is marked incomplete, as one whose writing was interrupted would be.
    EXPECT_FALSE(Engine::ParseCrashReport(text.substr(0, text.size() - 4))->complete);
}

}  // namespace
