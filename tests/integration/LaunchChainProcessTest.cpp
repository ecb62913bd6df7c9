// Whole launches as separate processes on loopback: the player on a launch scene, the development gate and the
// development content server, with the content packed by the bundle packer. Each launch runs a fixed number of
// frames in real time and reports the procedure it reached.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/LoopbackServer.h"
#include "support/TempDir.h"

// Each test writes a policy, starts two content servers and a gate on loopback ports, runs the
// player to its end beside them, then judges the launch from its log, its exit status and the
// files it left. SetUp prepares what the processes share: a key, version 1.0.0 in both the app
// folder and the content folder, version 1.0.1 in the content folder only, the config and the
// scene. Everything lives in one temporary directory per test, so a second Launch in the same test
// starts with the persistent data the first one left.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A child process with its output in a file; killed (if still running) when it goes.
class Child {
public:
    Child(const std::string& exe, std::vector<std::string> args, const fs::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file actions run in the order they were added: stdout is opened first, then stderr
        // is duplicated from it, so both streams share one file and one offset. O_TRUNC makes each
        // launch start an empty log, so a search never matches text from an earlier launch.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        // argv points into the strings of args, so the executable's name has to be inserted before
        // this loop; a later insert would move the strings and leave the pointers dangling.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number rather than setting errno, and the pid is
        // unspecified after a failure. Zero marks a child that never started, which Started() and
        // the destructor both test for.
        if (posix_spawn(&m_Pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_Pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (m_Pid > 0 && !m_Done) {
            ::kill(m_Pid, SIGTERM);
            // Reaping here leaves no zombie, and the process is gone when the destructor returns,
            // so a later Launch can bind the same ports again.
            Wait();
        }
    }
    bool Started() const { return m_Pid > 0; }
    int Wait() {
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        // Once reaped, the pid may be given to another process, so the destructor must not signal
        // it.
        m_Done = true;
        // An exit code passes through as it is, for example 124; a child ended by a signal gives
        // -1, which no exit code can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_Pid = 0;
    bool m_Done = false;
};

// Waits until something answers HTTP on the port.
bool WaitForServer(int port) {
    // On loopback a port without a listener refuses at once, so 500 tries with 20 ms between them
    // give a server about 10 seconds to come up.
    for (int i = 0; i < 500; ++i) {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(std::chrono::milliseconds(200));
        // The result is true for any HTTP response, an error status such as 404 included; only a
        // failed exchange leads to another try.
        if (client.Get("/")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class LaunchChainProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The keys must exist before the first Pack, which passes key.pem to the packer.
        ASSERT_EQ(std::system((std::string(ZK_BUNDLEPACK_EXE) + " keygen --private " + (dir / "key.pem").string() +
                               " --public " + (dir / "key.pub").string() + " > /dev/null")
                                  .c_str()),
                  0);
        Pack("1.0.0", true);
        // Without the app flag this version reaches only the content folder, so a launch can get
        // 1.0.1 only from a content host.
        Pack("1.0.1", false);
        dir.Write("app/version.txt", "1.0.0");
        dir.Write("app/stage", "Develop");
        gatePort = ZKTest::LoopbackServer::UnusedPort();
        cdnPort = ZKTest::LoopbackServer::UnusedPort();
        backupCdnPort = ZKTest::LoopbackServer::UnusedPort();
        // A braced list of string-keyed pairs becomes a JSON object, while the single string in
        // inner braces becomes an array of one backup host.
        nlohmann::json entry = {{"Gate", "http://127.0.0.1:" + std::to_string(gatePort)},
                                {"Hotupdate", "http://127.0.0.1:" + std::to_string(cdnPort)},
                                {"BackupHotupdates", {"http://127.0.0.1:" + std::to_string(backupCdnPort)}}};
        // The outer key is the same word as the one written to app/stage.
        dir.Write("app/config.json", nlohmann::json{{"Develop", entry}}.dump());
        // ProcedureLoadAssembly is not among the listed procedures, yet the tests look for its
        // name in the output as the sign that the update stage is over.
        dir.Write("scenes/Launch.scene.json", R"({"name": "Launch", "objects": [
          {"name": "Framework", "dontDestroyOnLoad": true, "components": [
            {"type": "ZK.FW.EventManager"}, {"type": "ZK.FW.FsmManager"},
            {"type": "ZK.FW.ProcedureManager", "fields": {
              "m_AvailableProcedureTypeNames": ["ZK.Game.ProcedureLaunch", "ZK.Game.ProcedureInitResource",
                "ZK.Game.ProcedureHotUpdateCheckVersion", "ZK.Game.ProcedureHotUpdateDownloadFile",
                "ZK.Game.ProcedureUpdateInAppStore"],
              "m_EntranceProcedureTypeName": "ZK.Game.ProcedureLaunch"}},
            {"type": "ZK.FW.BaseMgr"}, {"type": "ZK.FW.WebRequestMgr"}, {"type": "ZK.FW.DataNodeManager"},
            {"type": "ZK.FW.ObjectPoolMgr"}]},
          {"name": "BundleResLoader", "dontDestroyOnLoad": true, "components": [{"type": "ZK.Game.BundleResourceMgr"}]},
          {"name": "Main", "components": [{"type": "ZK.Game.Main"}]}]})");
    }

    // Both source files carry the version in their text, so packing 1.0.1 changes the one bundle
    // in each of the two packages. Sources and description are overwritten by each call, while the
    // output folder stays the same and collects both versions.
    void Pack(const std::string& v, bool app) {
        dir.Write("assets/Assets/Common/shared.txt", "shared " + v);
        dir.Write("assets/Video/intro.mp4", "intro " + v);
        dir.Write("desc.json", R"({"platform": "Android", "types": {".txt": "TextAsset"}, "packages": [
          {"name": "main", "version": ")" + v + R"(", "prefixSize": 123, "buildinTags": ["builtin"],
           "bundles": [{"name": "common", "assets": ["Assets/Common/**"], "tags": ["builtin"]}]},
          {"name": "video", "version": ")" + v + R"(", "rawFiles": true, "appendFileExtension": true,
           "buildinTags": ["builtin"], "bundles": [{"name": "intro", "assets": ["Video/intro.mp4"], "tags": ["builtin"]}]}]})");
        std::string command = std::string(ZK_BUNDLEPACK_EXE) + " build --description " + (dir / "desc.json").string() +
                              " --assets " + (dir / "assets").string() + " --out " + (dir / "cdn").string() +
                              (app ? " --app " + (dir / "app").string() : std::string()) + " --key " +
                              (dir / "key.pem").string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Runs the player for `frames` real-time frames beside a gate with `policy`; answers its output.
    // `cdnFault` (a content-server fault as JSON) applies to the main content host only.
    std::string Launch(const std::string& policy, int frames = 900, const std::string& cdnFault = "") {
        dir.Write("policy.json", policy);
        std::vector<std::string> cdnArgs{"--root", (dir / "cdn").string(), "--port", std::to_string(cdnPort)};
        if (!cdnFault.empty()) cdnArgs.insert(cdnArgs.end(), {"--fault", cdnFault});
        Child cdn(ZK_DEVSERVER_EXE, cdnArgs, dir / "cdn.log");
        Child backupCdn(ZK_DEVSERVER_EXE, {"--root", (dir / "cdn").string(), "--port", std::to_string(backupCdnPort)},
                        dir / "cdn2.log");
        Child gate(ZK_DEVGATE_EXE, {"--policy", (dir / "policy.json").string(), "--port", std::to_string(gatePort)},
                   dir / "gate.log");
        EXPECT_TRUE(cdn.Started() && gate.Started());
        // The player starts only after all three servers answer, so none of its limited frames go
        // by while they start up.
        EXPECT_TRUE(WaitForServer(cdnPort));
        EXPECT_TRUE(WaitForServer(backupCdnPort));
        EXPECT_TRUE(WaitForServer(gatePort));
        Child player(ZK_PLAYER_EXE,
                     {"--scene=Launch", "--frames=" + std::to_string(frames), "--report",
                      "--sceneFolders=[\"" + (dir / "scenes").string() + "\"]", "--dataPath=" + (dir / "appdata").string(),
                      "--persistentDataPath=" + (dir / "data").string(),
                      "--streamingAssetsPath=" + (dir / "app").string(),
                      "--temporaryCachePath=" + (dir / "cache").string(), "--targetFrameRate=60"},
                     dir / "player.log");
        EXPECT_TRUE(player.Started());
        // The log is complete only once the player has exited, so the wait comes before the read.
        playerStatus = player.Wait();
        return ZKTest::ReadFile(dir / "player.log");
    }

    ZKTest::TempDir dir{"zk-launch"};
    // Counts the regular files at any depth below both packages' cache folders. A folder that does
    // not exist counts as zero, which is the normal state before any download.
    size_t CachedFiles() const {
        size_t cached = 0;
        for (const char* package : {"main", "video"}) {
            const fs::path folder = dir / "data" / "Bundles" / "Android" / package / "BundleFiles";
            if (fs::exists(folder))
                for (const auto& e : fs::recursive_directory_iterator(folder)) cached += e.is_regular_file();
        }
        return cached;
    }

    int gatePort = 0, cdnPort = 0, backupCdnPort = 0;
    int playerStatus = -1;  // of the last launch
};

// The player's exit status when its frames ran out before the app quit.
constexpr int kFrameCapStatus = 124;

// The app starts at 1.0.0 and the policy names 1.0.1 with update type 3, the case that goes
// through the download procedure. Two cached files are expected, one for each package's changed
// bundle.
TEST_F(LaunchChainProcessTest, AHotUpdateDownloadsTheChangedBundleWritesTheVersionAndAsksTheGateAgain) {
    const std::string out = Launch(R"({"latestVersion": "1.0.1", "staleUpdateType": 3})");
    EXPECT_EQ(ZKTest::ReadFile(dir / "data" / "version.txt"), "1.0.1") << out;
    // Handed over to the assembly load after the second check (reached by name).
    EXPECT_NE(out.find("ZK.Game.ProcedureLoadAssembly"), std::string::npos) << out;
    EXPECT_NE(out.find("Change State: ZK.Game.ProcedureHotUpdateDownloadFile"), std::string::npos) << out;
    // The changed bundles are in the cache.
    EXPECT_EQ(CachedFiles(), 2u) << out;
}

TEST_F(LaunchChainProcessTest, AStoreUpdateAnswerEndsTheLaunchAtTheStoreAlert) {
    // The latest version equals the app's own, so only the lowest app version, 9.0.0 against
    // 1.0.0, can send this launch to the store.
    const std::string out = Launch(R"({"latestVersion": "1.0.0", "lowestAppVersion": "9.0.0"})", 600);
    EXPECT_NE(out.find("current procedure: ZK.Game.ProcedureUpdateInAppStore"), std::string::npos) << out;
    // The launch stands at the alert until its frames run out: the player says so by its exit status.
    EXPECT_EQ(playerStatus, kFrameCapStatus) << out;
    EXPECT_NE(out.find("zkplayer: 600 frames ran out before the app quit"), std::string::npos) << out;
    EXPECT_EQ(ZKTest::ReadFile(dir / "data" / "version.txt"), "1.0.0");
}

TEST_F(LaunchChainProcessTest, NoUpdateAndAnUnfinishedBackgroundUpdateGoOnWithTheLocalResources) {
    // Both policies run in the same directory, so the second launch finds the first one's data.
    // With type 2 the newer version must not hold up the launch: the version file stays at 1.0.0,
    // no download state is entered and nothing is cached.
    for (const char* policy : {R"({"latestVersion": "1.0.0"})", R"({"latestVersion": "1.0.1", "staleUpdateType": 2})"}) {
        SCOPED_TRACE(policy);
        const std::string out = Launch(policy, 600);
        EXPECT_NE(out.find("ZK.Game.ProcedureLoadAssembly"), std::string::npos) << out;
        EXPECT_EQ(out.find("Change State: ZK.Game.ProcedureHotUpdateDownloadFile"), std::string::npos) << out;
        EXPECT_EQ(ZKTest::ReadFile(dir / "data" / "version.txt"), "1.0.0");
        EXPECT_EQ(CachedFiles(), 0u);
    }
}

TEST_F(LaunchChainProcessTest, ABundleResetMidwayComesFromTheNextContentHost) {
    const std::string out =
        Launch(R"({"latestVersion": "1.0.1", "staleUpdateType": 3})", 900, R"({"files": "common*", "resetAfter": 10})");
    EXPECT_EQ(ZKTest::ReadFile(dir / "data" / "version.txt"), "1.0.1") << out;
    EXPECT_EQ(CachedFiles(), 2u) << out;
    // The file's own retry moved to the backup host; the launch needed no alert.
    EXPECT_EQ(out.find("Update files failed"), std::string::npos) << out;
}

}  // namespace
