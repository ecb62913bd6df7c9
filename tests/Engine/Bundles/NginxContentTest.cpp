// The downloader and the manifest update against nginx as the content network: a full update, a
// download resumed after kill -9 (of the server in the same launch, of the client before the next
// launch), and a throttled server. nginx (Debian's, see scripts/setup-deps) runs as a child process of
// the test on a free 127.0.0.1 port, with its own configuration and prefix in a temporary folder; the
// system's nginx service is never touched.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "BundleTestSupport.h"
#include "Engine/Bundles/CacheFileSystem.h"
#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/ManifestUpdater.h"
#include "support/NginxProcess.h"

using namespace Engine::Bundles;

namespace {

using ZKTest::kNginx;

// nginx with its access log, serving the packed tree at "/" and, throttled to `slowRate` bytes a second, at
// "/slow/".
class Nginx : public ZKTest::Nginx {
public:
    Nginx(const std::filesystem::path& prefix, const std::filesystem::path& root, int slowRate)
        : ZKTest::Nginx(prefix, root, {.accessLog = true, .workerConnections = 256, .slowRate = slowRate}) {}

    // Answers in the access log with this status code.
    int AnswersWithStatus(int status) const {
        std::ifstream log(AccessLogPath());
        const std::string needle = "\" " + std::to_string(status) + " ";
        int count = 0;
        for (std::string line; std::getline(log, line);)
            if (line.find(needle) != std::string::npos) ++count;
        return count;
    }

    std::string ErrorLog() const { return ZKTest::ReadFile(ErrorLogPath()); }
    std::string AccessLog() const { return ZKTest::ReadFile(AccessLogPath()); }
};

class BundleNginx : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the server stops before its prefix folder and the
    // tree it serves go away.
    BundleTest::PackedTree tree;
    ZKTest::TempDir prefix{"zk-nginx"};
    std::unique_ptr<Nginx> nginx;
    BundleTest::MainQueue main;
    std::unique_ptr<CacheFileSystem> cache;

    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kNginx)) << "nginx is missing: run scripts/setup-deps";
        tree.Pack(tree.version, 3 << 20);  // level bundles of 3 MiB, so that a download can be caught mid-way
        // The limit is 1048576 bytes a second for each request, so a 3 MiB bundle takes about
        // three seconds from /slow/, and parallel downloads do not share the rate.
        nginx = std::make_unique<Nginx>(prefix.Path(), tree.cdn, 1 << 20);
        bool started = nginx->Start();
        for (int i = 0; i < 3 && !started; ++i) {  // the free port may have been taken meanwhile
            // The port is chosen in the constructor, so a retry needs a new object and not just
            // another Start.
            nginx = std::make_unique<Nginx>(prefix.Path(), tree.cdn, 1 << 20);
            started = nginx->Start();
        }
        ASSERT_TRUE(started) << nginx->ErrorLog();
        cache = std::make_unique<CacheFileSystem>(
            CacheFileSystemParameters{tree.data, "Android", "main", tree.keys.publicKeyPem, false});
    }

    // Builds the function that turns a file name into its URL. Both "/" and "/slow/" lead to the
    // same files on disk; only the speed differs. The lambda captures the fixture, so it must not
    // outlive the test.
    Downloader::RemoteAddress Address(const std::string& path = "/") {
        return [this, path](const std::string& file, int) {
            return nginx->Url(path + "Bundles/Android/main/" + file);
        };
    }

    // Runs a whole manifest update and returns its result. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value; callers therefore test the pointer before
    // using it.
    std::shared_ptr<const PackageManifest> UpdateManifest() {
        ManifestUpdater updater(*cache, tree.version, Address(), main.Poster());
        updater.Begin();
        EXPECT_TRUE(main.RunUntil([&] { return updater.IsDone(); }));
        EXPECT_EQ(updater.Status(), EOperationStatus::Succeeded) << updater.Error();
        return updater.Manifest();
    }

    DownloaderOptions Options(int64_t failedTryAgain = 0) {
        DownloaderOptions o;
        o.maxConcurrency = 4;
        o.failedTryAgain = failedTryAgain;
        o.timeout = std::chrono::seconds(20);
        o.retryDelay = std::chrono::milliseconds(200);
        // The same folder that WaitForPartial watches and that the cache uses, so partial files
        // are found by all of them.
        o.tempFolder = cache->TempFolder();
        return o;
    }

    void ExpectAllCachedAndGood(const PackageManifest& m) {
        EXPECT_TRUE(cache->Missing(m).empty());
        EXPECT_EQ(cache->Verify(EVerifyLevel::High).dropped, 0);
    }

    // Waits until the partial file of `bundle` holds at least `bytes`.
    bool WaitForPartial(const BundleInfo& bundle, uint64_t bytes, const std::function<void()>& pump = {}) {
        // The partial file is named after the bundle's file and not its URL, so a download can
        // continue from another location.
        const auto part = cache->TempFolder() / (bundle.fileName + ".part");
        for (int i = 0; i < 3000; ++i) {
            std::error_code ec;
            // On an error file_size returns the largest possible value, which would pass the size
            // comparison; the check of ec keeps a file that does not exist yet from counting as
            // reached.
            if (std::filesystem::file_size(part, ec) >= bytes && !ec) return true;
            // A non-empty pump only selects this branch and is not called itself. It is for a
            // downloader living in this process, which needs the main queue run while waiting; a
            // child process needs only the sleep. Either way 3000 rounds of 10 ms give about 30 s.
            if (pump)
                main.RunUntil([] { return false; }, std::chrono::milliseconds(10));
            else
                ::usleep(10 * 1000);
        }
        return false;
    }
};

}  // namespace

TEST_F(BundleNginx, AFullUpdateBringsTheManifestAndEveryBundle) {
    const auto m = UpdateManifest();
    ASSERT_TRUE(m);
    EXPECT_EQ(cache->ActiveManifest(), m);
    Downloader d(cache->DownloadList(cache->Missing(*m)), Options(), Address(), main.Poster());
    d.Begin();
    ASSERT_TRUE(main.RunUntil([&] { return d.IsDone(); }));
    EXPECT_EQ(d.Status(), EOperationStatus::Succeeded) << d.Error();
    EXPECT_EQ(d.CurrentDownloadBytes(), d.TotalDownloadBytes());
    ExpectAllCachedAndGood(*m);
    // Status 206 is the answer to a Range request; a download into an empty cache has nothing to
    // resume.
    EXPECT_EQ(nginx->AnswersWithStatus(206), 0);
}

TEST_F(BundleNginx, AServerKilledMidDownloadIsResumedInTheSameLaunch) {
    const auto m = UpdateManifest();
    ASSERT_TRUE(m);
    // The reference points into the manifest, so m has to stay alive for the whole test.
    const BundleInfo& level1 = *m->FindBundle("level1");
    Downloader d(cache->DownloadList({&level1}), Options(10), Address("/slow/"), main.Poster());
    std::vector<std::string> errors;
    // Kept only to explain a failed check below; errors are expected once the server is killed.
    d.OnFileError = [&](const std::string&, const BundleResult& e) { errors.push_back(e.Reason()); };
    d.Begin();
    // 512 KiB is a sixth of the 3 MiB bundle, so there is something to resume from and plenty left
    // to fetch.
    ASSERT_TRUE(WaitForPartial(level1, 512 * 1024, [] {}));
    // SIGKILL gives nginx no chance to finish the answer, so the transfer breaks off midway.
    nginx->Kill(SIGKILL);
    ASSERT_TRUE(nginx->Start()) << nginx->ErrorLog();
    ASSERT_TRUE(main.RunUntil([&] { return d.IsDone(); }, std::chrono::seconds(60)));
    EXPECT_EQ(d.Status(), EOperationStatus::Succeeded) << d.Error();
    EXPECT_GE(nginx->AnswersWithStatus(206), 1) << "the rest was asked for with a Range request:\n"
                                                 << nginx->AccessLog() << ::testing::PrintToString(errors);
    EXPECT_TRUE(cache->IsCached(level1));
    EXPECT_EQ(cache->Verify(EVerifyLevel::High).dropped, 0);
}

// The child side of the next test: downloads level1 from the throttled location until it is killed.
TEST(BundleNginxChild, DownloadUntilKilled) {
    // Without this variable the test skips, so an ordinary run of the whole binary does not start
    // the download.
    const char* data = std::getenv("ZK_NGINX_CHILD_DATA");
    if (!data) GTEST_SKIP() << "runs only as the child of the kill test";
    const std::string url = std::getenv("ZK_NGINX_CHILD_URL");
    const std::string key = std::getenv("ZK_NGINX_CHILD_KEY");
    // Opens the parent's data folder, which is where the partial file must be left for the parent
    // to find.
    CacheFileSystem cache({data, "Android", "main", key, false});
    BundleTest::MainQueue main;
    ManifestUpdater updater(cache, "1.0.0", [&](const std::string& f, int) { return url + f; }, main.Poster());
    updater.Begin();
    main.RunUntil([&] { return updater.IsDone(); });
    ASSERT_TRUE(updater.Manifest());
    DownloaderOptions options;
    options.tempFolder = cache.TempFolder();
    Downloader d(cache.DownloadList({updater.Manifest()->FindBundle("level1")}), options,
                 [&](const std::string& f, int) { return url + f; }, main.Poster());
    d.Begin();
    main.RunUntil([&] { return d.IsDone(); }, std::chrono::seconds(60));
}

TEST_F(BundleNginx, AClientKilledMidDownloadResumesInTheNextLaunch) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through execl or _exit: returning would run the fixture's destructors,
    // which would stop the parent's server and delete its folders.
    if (child == 0) {
        ::setenv("ZK_NGINX_CHILD_DATA", tree.data.c_str(), 1);
        ::setenv("ZK_NGINX_CHILD_URL", nginx->Url("/slow/Bundles/Android/main/").c_str(), 1);
        ::setenv("ZK_NGINX_CHILD_KEY", tree.keys.publicKeyPem.c_str(), 1);
        ::execl("/proc/self/exe", "child", "--gtest_filter=BundleNginxChild.DownloadUntilKilled", nullptr);
        ::_exit(127);
    }
    // Read from the packed tree, so the parent knows the bundle's file name without fetching
    // anything itself.
    const auto m = std::make_shared<const PackageManifest>(tree.Manifest());
    const BundleInfo& level1 = *m->FindBundle("level1");
    // Stored rather than asserted at once, so that the child is killed and reaped even when the
    // wait fails.
    const bool reached = WaitForPartial(level1, 512 * 1024);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reached) << "the child never got into level1";
    // Proves that the child was still running when the signal came; one that had finished would
    // have exited normally.
    ASSERT_TRUE(WIFSIGNALED(status));

    // The next launch: the app's version names no level1 (its manifest is not active yet), so only the
    // start-up pass and the update of the newer version stand between the partial file and its resume.
    cache->Verify(EVerifyLevel::Middle);
    // The start-up pass must leave the partial file alone although the active manifest does not
    // name its bundle.
    ASSERT_TRUE(std::filesystem::exists(cache->TempFolder() / (level1.fileName + ".part")));
    cache->SetActiveManifest(m);
    Downloader d(cache->DownloadList({&level1}), Options(), Address(), main.Poster());
    d.Begin();
    ASSERT_TRUE(main.RunUntil([&] { return d.IsDone(); }));
    EXPECT_EQ(d.Status(), EOperationStatus::Succeeded) << d.Error();
    // Exactly one: the child began level1 from nothing, so only this downloader sends a Range
    // request.
    EXPECT_EQ(nginx->AnswersWithStatus(206), 1) << "the rest was asked for with a Range request";
    EXPECT_TRUE(cache->IsCached(level1));
    EXPECT_EQ(cache->Verify(EVerifyLevel::High).dropped, 0);
}

TEST_F(BundleNginx, AThrottledServerGivesSteadyProgress) {
    const auto m = UpdateManifest();
    ASSERT_TRUE(m);
    Downloader d(cache->DownloadList({m->FindBundle("level1"), m->FindBundle("level2")}), Options(),
                 Address("/slow/"), main.Poster());
    std::vector<int64_t> reported;
    d.OnProgress = [&](int, int, int64_t, int64_t bytes) { reported.push_back(bytes); };
    d.Begin();
    ASSERT_TRUE(main.RunUntil([&] { return d.IsDone(); }, std::chrono::seconds(60)));
    EXPECT_EQ(d.Status(), EOperationStatus::Succeeded) << d.Error();
    ASSERT_FALSE(reported.empty());
    // Counts strict increases between neighbouring reports: 0, 100, 100, 250 gives two. Repeated
    // values are allowed, falling ones are not.
    int rises = 0;
    for (size_t i = 1; i < reported.size(); ++i) {
        ASSERT_GE(reported[i], reported[i - 1]);
        if (reported[i] > reported[i - 1]) ++rises;
    }
    // Two files of 3 MiB at 1 MiB/s each: the count rises through the transfer, not in one jump.
    EXPECT_GE(rises, 5);
    EXPECT_EQ(reported.back(), d.TotalDownloadBytes());
}
