// The downloader against the real development content server on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "BundleTestSupport.h"
#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/CacheFileSystem.h"
#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/HashStream.h"
#include "support/LoopbackServer.h"
#include "support/WithoutPermissionOverride.h"

using namespace Engine::Bundles;
using BundleTest::FilesIn;

namespace {

// Gives each test a packed tree, a local content server and a cache whose manifest is already
// active, so downloads can start without a manifest update. Make builds a downloader whose
// callbacks write to calls, begun and errors, and Run drives it on the main queue until it is
// done. What a download meets is steered through hosts, noAddress and the server's faults; a test
// that runs several downloads clears these records itself where it counts them.
class BundleDownload : public ::testing::Test {
protected:
    BundleTest::PackedTree tree;
    DevContentServer server{tree.cdn};
    BundleTest::MainQueue main;
    std::unique_ptr<CacheFileSystem> cache;
    std::shared_ptr<const PackageManifest> manifest;
    std::vector<std::string> hosts;  // base URLs tried in turn, one more on every failure
    // One request for an address, kept with its failure count and the answer, so a test can check
    // which host each try was sent to.
    struct Call {
        std::string file;
        int failures;
        std::string url;
    };
    std::vector<Call> calls;
    // One entry for each failed try, not for each failed download: a file that succeeds on its
    // third try leaves two.
    struct TryFailure {
        std::string file;
        BundleResult failure;
        EBundleFailure Kind() const { return failure.Kind(); }
        const std::string& Reason() const { return failure.Reason(); }
    };
    std::vector<std::string> begun;
    std::vector<TryFailure> errors;
    // Taken when the fixture is built, which happens on the thread that runs the test and pumps
    // the queue.
    std::thread::id mainThread = std::this_thread::get_id();
    bool offMainThread = false;
    bool noAddress = false;  // the remote-address function answers nothing

    // The server starts first because the base URL needs its port. The cache gets the manifest
    // directly, so the server's request counts begin with the bundles.
    void SetUp() override {
        server.Start();
        hosts = {tree.Url(server.Port())};
        cache = std::make_unique<CacheFileSystem>(
            CacheFileSystemParameters{tree.data, "Android", "main", tree.keys.publicKeyPem, false});
        manifest = std::make_shared<const PackageManifest>(tree.Manifest());
        cache->SetActiveManifest(manifest);
    }

    // failedTryAgain is the number of further tries after the first: 0 means a single try, 2 means
    // up to three. The retry delay is only 10 ms to keep retries quick, and two files may be in
    // flight at once.
    DownloaderOptions Options(int64_t failedTryAgain = 0) {
        DownloaderOptions o;
        o.maxConcurrency = 2;
        o.failedTryAgain = failedTryAgain;
        o.timeout = std::chrono::seconds(10);
        o.retryDelay = std::chrono::milliseconds(10);
        o.tempFolder = cache->TempFolder();
        return o;
    }

    // The callbacks hold this and write to the fixture, so the downloader must be destroyed before
    // it. Tests keep the returned pointer in a local, which sees to that. OnProgress and
    // OnCompleted are left for the test to set before Begin.
    std::unique_ptr<Downloader> Make(std::vector<DownloadFile> files, DownloaderOptions options) {
        auto d = std::make_unique<Downloader>(
            std::move(files), std::move(options),
            [this](const std::string& file, int failures) {
                // A call from another thread only raises a flag here; the test checks it after the
                // run.
                if (std::this_thread::get_id() != mainThread) offMainThread = true;
                // Returns before the call is recorded, so calls holds only requests that got an
                // address.
                if (noAddress) return std::string();
                // With three hosts, failure counts 0, 1 and 2 pick the first, second and third,
                // and 3 wraps round to the first. With one host every try goes there.
                const std::string url = hosts[static_cast<size_t>(failures) % hosts.size()] + "/" + file;
                calls.push_back({file, failures, url});
                return url;
            },
            main.Poster());
        d->OnFileBegin = [this](const std::string& name, int64_t) { begun.push_back(name); };
        d->OnFileError = [this](const std::string& name, const BundleResult& failure) {
            errors.push_back({name, failure});
        };
        return d;
    }

    // True means the download ended in time, not that it succeeded; callers check Status for that.
    bool Run(Downloader& d) {
        d.Begin();
        return main.RunUntil([&] { return d.IsDone(); });
    }

    // Keeps the order of the names, which the queue order test relies on. The names must be in the
    // manifest, as the pointers are passed on without a check.
    std::vector<DownloadFile> Files(std::initializer_list<const char*> bundles) {
        std::vector<const BundleInfo*> list;
        for (const char* b : bundles) list.push_back(manifest->FindBundle(b));
        return cache->DownloadList(list);
    }

    // The reference points into the current manifest, so it must not be kept across an assignment
    // to manifest. The name has to exist there, since the pointer is not checked.
    const BundleInfo& Bundle(const char* name) { return *manifest->FindBundle(name); }
};

TEST_F(BundleDownload, DownloadsMissingFilesOverReusedConnections) {
    const auto missing = cache->Missing(*manifest);
    ASSERT_EQ(missing.size(), 4u);
    auto d = Make(cache->DownloadList(missing), Options());
    std::vector<int64_t> progressBytes;
    // These hold for every report, so they are checked inside the callback; the collected byte
    // counts are looked at after the run.
    d->OnProgress = [&](int total, int current, int64_t totalBytes, int64_t bytes) {
        EXPECT_EQ(total, 4);
        EXPECT_LE(current, total);
        EXPECT_LE(bytes, totalBytes);
        progressBytes.push_back(bytes);
    };
    bool completed = false;
    d->OnCompleted = [&] { completed = true; };
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    EXPECT_TRUE(completed);
    EXPECT_EQ(d->CurrentDownloadCount(), 4);
    EXPECT_EQ(d->CurrentDownloadBytes(), d->TotalDownloadBytes());
    ASSERT_FALSE(progressBytes.empty());
    // The last report has to reach the total, or a progress bar would stop short of its end.
    EXPECT_EQ(progressBytes.back(), d->TotalDownloadBytes());
    EXPECT_EQ(begun.size(), 4u);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(offMainThread);
    for (const auto& c : calls) EXPECT_EQ(c.failures, 0);
    EXPECT_TRUE(cache->Missing(*manifest).empty());
    // Reads the stored files again at the strictest level, independently of the checks made during
    // the download.
    EXPECT_EQ(cache->Verify(EVerifyLevel::High).dropped, 0);
    EXPECT_TRUE(FilesIn(cache->TempFolder()).empty());
    // Four files over at most two kept-alive connections.
    EXPECT_LE(server.ConnectionCount(), 2u);
    // Stored without their extension, the option being off.
    EXPECT_TRUE(std::filesystem::exists(cache->BundleFolder() / FileNameRules::StoredName(Bundle("ui").fileName, false)));
}

// Missing is asked with a tag and the app's own files: a bundle is listed when it carries the tag
// and neither the cache nor the app has that version of it.
TEST_F(BundleDownload, TagDownloadTakesOnlyTaggedBundlesTheAppDoesNotShip) {
    BuildinFileSystem buildin({tree.app, "Android", "main", tree.keys.publicKeyPem, false, false});
    ASSERT_TRUE(buildin.Load().Succeeded());
    EXPECT_TRUE(cache->Missing(*manifest, {"builtin"}, &buildin).empty());
    // Version 2 changes the common bundle: the tag download fetches it alone; the app keeps shipping 1.0.0.
    tree.Pack("2.0.0", 300 * 1024, false);
    // The fixture's manifest is replaced too, because Files and Bundle look names up in it.
    manifest = std::make_shared<const PackageManifest>(tree.Manifest());
    cache->SetActiveManifest(manifest);
    const auto builtinMissing = cache->Missing(*manifest, {"builtin"}, &buildin);
    ASSERT_EQ(builtinMissing.size(), 1u);
    EXPECT_EQ(builtinMissing[0]->name, "common");
    const auto dlc = cache->Missing(*manifest, {"dlc"}, &buildin);
    ASSERT_EQ(dlc.size(), 1u);
    auto d = Make(cache->DownloadList(dlc), Options());
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    EXPECT_TRUE(cache->IsCached(Bundle("level2")));
    EXPECT_FALSE(cache->IsCached(Bundle("level1")));
    // level1 is missing as well but lacks the tag, so the server must never have been asked for
    // it.
    EXPECT_EQ(server.RequestCount(Bundle("level1").fileName), 0u);
}

// Each fault is met with a single try, so one error and a failed download are expected. A second
// download without the fault then has to succeed from whatever the first one left behind.
TEST_F(BundleDownload, FaultsFailTheTryAndLeaveNothingCorrupt) {
    struct Case {
        const char* what;
        ContentFault fault;
        EBundleFailure kind;
        bool partialMayStay;
    };
    // Takes a function that sets one field, so each case shows only its own fault. The pattern
    // limits it to files whose name starts with "level1_".
    auto fault = [](auto set) {
        ContentFault f;
        f.files = "level1_*";
        set(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"reset in the middle", fault([](ContentFault& f) { f.resetAfter = 100 * 1024; }), EBundleFailure::Network, true},
        {"truncated body", fault([](ContentFault& f) { f.truncateAfter = 100 * 1024; }), EBundleFailure::Network, true},
        {"wrong byte", fault([](ContentFault& f) { f.corruptOffset = 200 * 1024; }), EBundleFailure::Hash, false},
        {"server error", fault([](ContentFault& f) { f.status = 500; }), EBundleFailure::HttpStatus, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(cache->Clear(EFileClearMode::ClearUnusedBundleFiles).Succeeded());
        // Both folders are emptied between cases. A stored level1 or a partial file from the case
        // before would change what the next download has to fetch.
        std::filesystem::remove_all(cache->BundleFolder());
        std::filesystem::remove_all(cache->TempFolder());
        errors.clear();
        server.SetFaults({c.fault});
        auto failing = Make(Files({"level1"}), Options(0));
        ASSERT_TRUE(Run(*failing));
        EXPECT_EQ(failing->Status(), EOperationStatus::Failed);
        EXPECT_EQ(failing->Failure().Kind(), c.kind) << failing->Error();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].Kind(), c.kind) << errors[0].Reason();
        EXPECT_FALSE(std::filesystem::exists(cache->BundlePath(Bundle("level1"))));
        EXPECT_TRUE(FilesIn(cache->BundleFolder()).empty());
        const auto temp = FilesIn(cache->TempFolder());
        // After a broken transfer the bytes received so far may be good and can be resumed. After
        // a wrong hash or an error status there is nothing worth keeping. Where a partial file may
        // stay it does not have to, so the loop below checks only its name.
        if (!c.partialMayStay) {
            EXPECT_TRUE(temp.empty());
        }
        for (const auto& name : temp) EXPECT_EQ(name, Bundle("level1").fileName + ".part");

        // Without the fault the next download completes (resuming what a broken transfer left).
        server.ClearFaults();
        auto again = Make(Files({"level1"}), Options(0));
        ASSERT_TRUE(Run(*again));
        EXPECT_EQ(again->Status(), EOperationStatus::Succeeded) << again->Error();
        // After a resume the file is made of two transfers, and only a hash over the whole shows
        // that they fit together.
        EXPECT_EQ(HashStream::OfFile(cache->BundlePath(Bundle("level1"))).sha256, Bundle("level1").sha256);
        EXPECT_TRUE(FilesIn(cache->TempFolder()).empty());
    }
}

TEST_F(BundleDownload, BodyLongerThanTheManifestSizeIsRefused) {
    auto files = Files({"level1"});
    // The SHA-256 is left as it was, and the expected kind is Size: the length has to be noticed
    // before any hash is compared.
    files[0].size = 1000;  // the server's file is far larger
    auto d = Make(files, Options(0));
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Failed);
    EXPECT_EQ(d->Failure().Kind(), EBundleFailure::Size) << d->Error();
    EXPECT_TRUE(FilesIn(cache->BundleFolder()).empty());
    EXPECT_TRUE(FilesIn(cache->TempFolder()).empty());
}

// One download walks through three hosts: the first two answer 500, the third has no fault. Two
// retries are just enough to reach it.
TEST_F(BundleDownload, ServerErrorsOnTwoHostsThenTheThirdHostSucceeds) {
    DevContentServer second(tree.cdn), third(tree.cdn);
    second.Start();
    third.Start();
    ContentFault error;
    error.status = 500;
    server.AddFault(error);
    second.AddFault(error);
    hosts = {tree.Url(server.Port()), tree.Url(second.Port()), tree.Url(third.Port())};
    auto options = Options(2);
    // The map is shared with the downloader, so the test can read the counts after the run.
    options.failureCounts = std::make_shared<std::map<std::string, int>>();
    auto d = Make(Files({"level1"}), options);
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    const std::string file = Bundle("level1").fileName;
    ASSERT_EQ(calls.size(), 3u);
    // Try i is asked for with failure count i and goes to hosts[i], each host being used once.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].failures, i);
        EXPECT_EQ(calls[i].url, hosts[i] + "/" + file);
    }
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].file, file);
    EXPECT_EQ(errors[0].Kind(), EBundleFailure::HttpStatus);
    EXPECT_EQ(errors[0].Reason(), "HTTP status 500");
    // The count stays at 2 although the third try succeeded; success does not set it back.
    EXPECT_EQ((*options.failureCounts)[file], 2);
    EXPECT_EQ(server.RequestCount(file), 1u);
    EXPECT_EQ(second.RequestCount(file), 1u);
    EXPECT_EQ(third.RequestCount(file), 1u);
    EXPECT_TRUE(cache->IsCached(Bundle("level1")));
}

TEST_F(BundleDownload, ATryWithoutDataForTheTimeOutFails) {
    ContentFault slow;
    slow.files = "level1_*";
    // Only the first matching request is delayed, so the one retry is answered at once and the
    // download can still succeed.
    slow.first = 1;
    slow.delayMs = 5000;
    server.AddFault(slow);
    auto options = Options(1);
    // Far below the server's delay of 5 s, so the first try has to end by the time-out and not by
    // an answer.
    options.timeout = std::chrono::milliseconds(500);
    auto d = Make(Files({"level1"}), options);
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Kind(), EBundleFailure::Network) << errors[0].Reason();
}

// From common, ui, level1, level2 the walk first moves level1 to the front, skips the unknown name
// and then moves level2 before it. The result is level2, level1, common, ui: the names given come
// out in their given order.
TEST_F(BundleDownload, MoveToFrontWalksNamesFromLastToFirst) {
    auto options = Options();
    // With one file at a time, the order of the begin callbacks is the order of the queue.
    options.maxConcurrency = 1;
    auto d = Make(Files({"common", "ui", "level1", "level2"}), options);
    d->MoveToFront({"level2", "unknown", "level1"});
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    EXPECT_EQ(begun, (std::vector<std::string>{Bundle("level2").fileName, Bundle("level1").fileName,
                                               Bundle("common").fileName, Bundle("ui").fileName}));
}

TEST_F(BundleDownload, CancelKeepsThePartialFileAndTheNextDownloadCompletesIt) {
    ContentFault stall;
    stall.files = "level1_*";
    // The server sends 64 KiB and then holds back for 20 s, which leaves a wide gap in which to
    // cancel.
    stall.pauseAfter = 64 * 1024;
    stall.delayMs = 20000;
    server.AddFault(stall);
    auto d = Make(Files({"level1"}), Options());
    const auto part = cache->TempFolder() / (Bundle("level1").fileName + ".part");
    d->Begin();
    ASSERT_TRUE(main.RunUntil([&] {
        std::error_code ec;
        // On an error file_size returns the largest possible value, which would pass the
        // comparison. The check of ec keeps a file that does not exist yet from counting as
        // reached.
        return std::filesystem::file_size(part, ec) >= 64 * 1024 && !ec;
    }));
    d->Cancel();
    // The test does not count on the downloader being done when Cancel returns, so it pumps the
    // queue again.
    ASSERT_TRUE(main.RunUntil([&] { return d->IsDone(); }));
    EXPECT_EQ(d->Status(), EOperationStatus::Failed);
    EXPECT_EQ(d->Failure().Kind(), EBundleFailure::Cancelled) << d->Error();
    EXPECT_FALSE(std::filesystem::exists(cache->BundlePath(Bundle("level1"))));
    EXPECT_TRUE(std::filesystem::exists(part));

    server.ClearFaults();
    auto again = Make(Files({"level1"}), Options());
    ASSERT_TRUE(Run(*again));
    EXPECT_EQ(again->Status(), EOperationStatus::Succeeded) << again->Error();
    EXPECT_EQ(server.RangeRequestCount(), 1u);  // it asked for the rest only
    EXPECT_EQ(cache->Verify(EVerifyLevel::High).dropped, 0);
    EXPECT_TRUE(cache->IsCached(Bundle("level1")));
}

TEST_F(BundleDownload, DestroyingARunningDownloaderDropsItsCallbacks) {
    ContentFault stall;
    // Each answer pauses after one byte, so neither file can be complete when the downloader is
    // destroyed.
    stall.pauseAfter = 1;
    stall.delayMs = 20000;
    server.AddFault(stall);
    // Declared outside the block because OnCompleted refers to it: it has to be alive still while
    // the queue is pumped after the downloader is gone.
    bool called = false;
    {
        auto d = Make(Files({"level1", "level2"}), Options());
        d->OnCompleted = [&] { called = true; };
        d->OnProgress = [&](int, int, int64_t, int64_t) {};
        d->Begin();
        // Waits until both files have begun, so the downloader is destroyed with two transfers
        // running.
        main.RunUntil([&] { return begun.size() == 2; });
    }
    begun.clear();
    // The condition is never true, so this pumps the queue for 100 ms and gives anything still
    // posted there its chance to run.
    main.RunUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(called);
    EXPECT_TRUE(FilesIn(cache->BundleFolder()).empty());
}

// An empty list counts as success. A file name that leaves the folder is refused before an address
// is asked for, which the empty calls list shows.
TEST_F(BundleDownload, AnEmptyListSucceedsAndBadEntriesFail) {
    auto none = Make({}, Options());
    ASSERT_TRUE(Run(*none));
    EXPECT_EQ(none->Status(), EOperationStatus::Succeeded);
    auto files = Files({"level1"});
    files[0].fileName = "../escape";
    auto bad = Make(files, Options());
    ASSERT_TRUE(Run(*bad));
    EXPECT_EQ(bad->Status(), EOperationStatus::Failed);
    EXPECT_EQ(bad->Failure().Kind(), EBundleFailure::Refused) << bad->Error();
    EXPECT_TRUE(calls.empty());
}

// The child side of the kill test: downloads every bundle of the tree into the cache named by the
// environment, and is killed by the parent while it runs.
TEST(BundleDownloadChild, DownloadUntilKilled) {
    // An ordinary run of all tests lacks this variable and skips here; only the parent test sets
    // it.
    const char* data = std::getenv("ZK_BUNDLE_CHILD_DATA");
    if (!data) GTEST_SKIP() << "runs only as the child of the kill test";
    // The parent sets all four variables together. The first one being present must mean that the
    // others are too, because a std::string cannot be built from a null pointer.
    const std::string url = std::getenv("ZK_BUNDLE_CHILD_URL");
    const std::string key = std::getenv("ZK_BUNDLE_CHILD_KEY");
    const std::string manifestFolder = std::getenv("ZK_BUNDLE_CHILD_MANIFEST");
    // Works on the parent's data folder, so what the child leaves there is what the parent
    // inspects.
    CacheFileSystem cache({data, "Android", "main", key, false});
    const auto read = [&](const std::string& n) { return ZKTest::ReadFile(std::filesystem::path(manifestFolder) / n); };
    // The manifest files are read from disk and not through the server, so the server sees
    // requests for bundles only.
    const auto manifest = PackageManifest::Verify(read("main_1.0.0.manifest"), read("main_1.0.0.hash"),
                                                  read("main_1.0.0.sig"), key, "main", "1.0.0");
    BundleTest::MainQueue main;
    DownloaderOptions options;
    // Room for all four bundles at once, so the stalled one does not keep the others from
    // starting.
    options.maxConcurrency = 4;
    options.tempFolder = cache.TempFolder();
    Downloader d(cache.DownloadList(cache.Missing(manifest)), options,
                 [&](const std::string& file, int) { return url + "/" + file; }, main.Poster());
    d.Begin();
    // A bound on the child's life in case the parent never kills it.
    main.RunUntil([&] { return d.IsDone(); }, std::chrono::seconds(60));
}

TEST_F(BundleDownload, AKilledDownloadLeavesOnlyATemporaryFileAndTheNextOneCompletes) {
    // The big bundle stalls after 100 KiB, so the child is surely in the middle of it when killed.
    ContentFault stall;
    // Only level1 stalls. The 30 s pause is far longer than the parent's 10 ms polling step, so
    // the parent sees the partial file well before the transfer can go on.
    stall.files = "level1_*";
    stall.pauseAfter = 100 * 1024;
    stall.delayMs = 30000;
    server.AddFault(stall);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // A forked process has only the thread that called fork, so the child at once starts the test
    // program afresh, with a filter that selects the one test. If that fails, _exit ends it
    // without running the parent's clean-up code a second time.
    if (child == 0) {
        ::setenv("ZK_BUNDLE_CHILD_DATA", tree.data.c_str(), 1);
        ::setenv("ZK_BUNDLE_CHILD_URL", tree.Url(server.Port()).c_str(), 1);
        ::setenv("ZK_BUNDLE_CHILD_KEY", tree.keys.publicKeyPem.c_str(), 1);
        ::setenv("ZK_BUNDLE_CHILD_MANIFEST", tree.NetworkFolder().c_str(), 1);
        ::execl("/proc/self/exe", "child", "--gtest_filter=BundleDownloadChild.DownloadUntilKilled", nullptr);
        ::_exit(127);
    }
    const auto part = cache->TempFolder() / (Bundle("level1").fileName + ".part");
    bool reached = false;
    for (int i = 0; i < 12000 && !reached; ++i) {  // at most 120 s: a loaded machine starts the child slowly
        std::error_code ec;
        // The size of the partial file is the only sign of progress the parent has. As file_size
        // returns a huge value on error, ec has to be checked too.
        reached = std::filesystem::file_size(part, ec) >= 100 * 1024 && !ec;
        if (!reached) ::usleep(10 * 1000);
    }
    ::kill(child, SIGKILL);
    // The child is killed and waited for before the first check on it, so a failed check leaves no
    // process behind that still writes to the cache.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(reached) << "the child never got into the big bundle";
    // Dying by the signal shows that the child was interrupted. A normal exit, such as 127 when
    // the program could not be started, fails here.
    ASSERT_TRUE(WIFSIGNALED(status));

    // Only verified files have final names; the broken one is at most a temporary file.
    // Other bundles may have been in flight too: whatever is not verified has a temporary name.
    EXPECT_FALSE(std::filesystem::exists(cache->BundlePath(Bundle("level1"))));
    EXPECT_TRUE(std::filesystem::exists(cache->TempFolder() / (Bundle("level1").fileName + ".part")));
    for (const auto& name : FilesIn(cache->TempFolder())) EXPECT_NE(name.find(".part"), std::string::npos) << name;
    const auto verified = cache->Verify(EVerifyLevel::High);
    // Files that did get their final names must be whole, so the strictest pass finds nothing to
    // drop.
    EXPECT_EQ(verified.dropped, 0);

    server.ClearFaults();
    // Missing leaves out what the child completed, so this fetches only the rest and may resume
    // level1.
    auto d = Make(cache->DownloadList(cache->Missing(*manifest)), Options());
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    EXPECT_TRUE(cache->Missing(*manifest).empty());
    EXPECT_EQ(cache->Verify(EVerifyLevel::High).dropped, 0);
    EXPECT_TRUE(FilesIn(cache->TempFolder()).empty());
}

}  // namespace

TEST_F(BundleDownload, LinksInTheTemporaryFolderAreNeverWrittenThroughNorMovedIntoPlace) {
    // Both targets lie outside the cache and hold known text, so a write through a link would show
    // in them.
    const auto victim = tree.dir.Write("outside/victim.bin", "precious");
    const auto otherVictim = tree.dir.Write("outside/other.bin", "precious too");
    const auto temp = cache->TempFolder();
    std::filesystem::create_directories(temp);
    // A bundle's partial file (resumed when it is shorter) and a file of unknown size (never resumed).
    std::filesystem::create_symlink(victim, temp / (Bundle("level1").fileName + ".part"));
    std::filesystem::create_symlink(otherVictim, temp / "main_1.0.0.manifest.part");
    auto files = Files({"level1"});
    // The entry gives no size and no SHA-256, only an upper limit of 1 MiB. Its partial file is
    // named after fileName, which is the link made above.
    DownloadFile manifestFile;
    manifestFile.fileName = "main_1.0.0.manifest";
    manifestFile.destination = temp / "main_1.0.0.manifest.fetched";
    manifestFile.maxSize = 1 << 20;
    files.push_back(manifestFile);
    auto d = Make(files, Options());
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    // Unchanged text shows that neither the resumed nor the fresh download opened its partial file
    // through the link.
    EXPECT_EQ(ZKTest::ReadFile(victim), "precious");
    EXPECT_EQ(ZKTest::ReadFile(otherVictim), "precious too");
    // symlink_status does not follow links, so a link moved to the final name would fail here even
    // if it led to a regular file.
    for (const auto& path : {cache->BundlePath(Bundle("level1")), manifestFile.destination})
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << path;
    EXPECT_EQ(HashStream::OfFile(cache->BundlePath(Bundle("level1"))).sha256, Bundle("level1").sha256);
}

TEST_F(BundleDownload, APartialFileOfAnotherVersionSurvivesStartUpAndIsResumed) {
    // The app's version does not name level1; a download of a newer version that does was killed mid-way.
    ManifestData older;
    // The older manifest is the current one without level1. The assets of that bundle are left out
    // as well, so no asset names a bundle that is not there.
    older.package = manifest->Package();
    older.version = manifest->Version();
    older.bundleOffset = manifest->BundleOffset();
    for (const auto& b : manifest->Bundles())
        if (b.name != "level1") older.bundles.push_back(b);
    for (const auto& a : manifest->Assets())
        if (a.bundle != "level1") older.assets.push_back(a);
    cache->SetActiveManifest(std::make_shared<const PackageManifest>(std::move(older)));
    const std::string full = ZKTest::ReadFile(tree.NetworkFolder() / Bundle("level1").fileName);
    const auto part = cache->TempFolder() / (Bundle("level1").fileName + ".part");
    // The first 64 KiB of the real file, as an interrupted transfer would leave them, so a resumed
    // download can end with the right hash.
    tree.dir.Write(std::filesystem::relative(part, tree.dir.Path()).string(), full.substr(0, 64 * 1024));

    cache->Verify(EVerifyLevel::Low);  // the start-up pass of the next launch
    // The active manifest does not name this file, and the pass has to keep it all the same.
    ASSERT_TRUE(std::filesystem::exists(part));

    cache->SetActiveManifest(manifest);  // the newer version's manifest update
    auto d = Make(Files({"level1"}), Options());
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    EXPECT_EQ(server.RangeRequestCount(), 1u);  // it asked for the rest only
    // Compares every byte, so a gap or an overlap at the 64 KiB joint would show.
    EXPECT_EQ(ZKTest::ReadFile(cache->BundlePath(Bundle("level1"))), full);
}

TEST_F(BundleDownload, ReportedBytesNeverDecrease) {
    // The first try of level1 is seen half-way (a pause), then reset; the retry waits a while and resumes.
    ContentFault pause;
    pause.files = "level1_*";
    // The second fault is copied from this one and keeps the pattern and this limit, so neither
    // touches the retry.
    pause.first = 1;
    pause.pauseAfter = 100 * 1024;
    pause.delayMs = 300;
    ContentFault reset = pause;
    reset.pauseAfter = 0;
    reset.delayMs = 0;
    reset.resetAfter = 150 * 1024;
    server.SetFaults({pause, reset});
    auto options = Options(1);
    // While level1 waits these 400 ms, common goes on and reports progress. A sum that forgot the
    // bytes of the broken try would fall at that moment.
    options.retryDelay = std::chrono::milliseconds(400);
    auto d = Make(Files({"level1", "common"}), options);
    std::vector<int64_t> reported;
    d->OnProgress = [&](int, int, int64_t, int64_t bytes) { reported.push_back(bytes); };
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_FALSE(reported.empty());
    // Starts at 1 because each report is compared with the one before it. Equal values are
    // allowed; a smaller one is not.
    for (size_t i = 1; i < reported.size(); ++i)
        ASSERT_GE(reported[i], reported[i - 1]) << "report " << i << " of " << reported.size();
    EXPECT_EQ(reported.back(), d->TotalDownloadBytes());
}

TEST_F(BundleDownload, AReadOnlyCacheFolderFailsWithThePermissionError) {
    // The root is created first and then made read-only, so the folders below it are what cannot
    // be created.
    std::filesystem::create_directories(cache->Root());
    std::filesystem::permissions(cache->Root(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Lives outside the block so that the failure can be checked after the permissions are
    // restored.
    BundleResult failure;
    {
        // A process with the right to bypass permission bits, such as root, would write to the
        // folder anyway. The right is given up for this block only.
        ZKTest::WithoutPermissionOverride unprivileged;
        auto d = Make(Files({"level1"}), Options());
        ASSERT_TRUE(Run(*d));
        EXPECT_EQ(d->Status(), EOperationStatus::Failed);
        failure = d->Failure();
    }
    std::filesystem::permissions(cache->Root(), std::filesystem::perms::owner_all);
    EXPECT_EQ(failure.Kind(), EBundleFailure::Io);
    const std::string& error = failure.Reason();
    EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
    // The message has to name the first cause. "No such file" would be the follow-up error of
    // using a folder that could not be created.
    EXPECT_EQ(error.find(std::strerror(ENOENT)), std::string::npos) << error;
}

// A table of ways to fail, each checked in two places: the failed try reported through OnFileError
// and the failure of the whole download.
TEST_F(BundleDownload, EveryFailureCarriesItsKind) {
    // A port bound on 127.0.0.1 that never listens: connecting to it is refused.
    const int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(closed, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose a free port, and getsockname then tells which one. The socket
    // stays open until the end of the loop, so no other program can take the port and start
    // listening on it.
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int closedPort = ntohs(address.sin_port);

    // Steps that setUp cannot do through the file entry or the server: cancelling needs the
    // running downloader, and the read-only case acts on the folder around it.
    enum class Extra { None, Cancel, ReadOnlyTemp };
    struct Case {
        const char* what;
        // Gets the only entry of the download list and may change it, the hosts or the server's
        // faults.
        std::function<void(DownloadFile&)> setUp;
        EBundleFailure kind;
        std::string reason;  // the try's whole reason, where that is what is promised (empty: not checked)
        Extra extra = Extra::None;
    };
    const auto status = [this](int code) {
        // The code is captured by value because the returned function runs long after this call
        // has ended.
        return [this, code](DownloadFile&) {
            ContentFault fault;
            fault.status = code;
            server.AddFault(fault);
        };
    };
    const std::vector<Case> cases = {
        {"connection refused", [&](DownloadFile&) { hosts = {tree.Url(closedPort)}; }, EBundleFailure::Network, ""},
        {"not on the server", [](DownloadFile& f) { f.fileName = "absent_0123456789abcdef.bundle"; },
         EBundleFailure::HttpStatus, "HTTP status 404"},
        {"server error", status(500), EBundleFailure::HttpStatus, "HTTP status 500"},
        {"wrong size", [](DownloadFile& f) { f.size -= 1; }, EBundleFailure::Size, ""},
        {"wrong SHA-256", [](DownloadFile& f) { f.sha256 = std::string(64, '0'); }, EBundleFailure::Hash, ""},
        {"no address", [this](DownloadFile&) { noAddress = true; }, EBundleFailure::Missing, ""},
        {"cancelled", [this](DownloadFile&) {
             ContentFault stall;
             // Pausing after one byte keeps the transfer from finishing before the cancel takes
             // effect.
             stall.pauseAfter = 1;
             stall.delayMs = 20000;
             server.AddFault(stall);
         }, EBundleFailure::Cancelled, "", Extra::Cancel},
        {"read-only temporary folder", [](DownloadFile&) {}, EBundleFailure::Io,
         std::string(": ") + std::strerror(EACCES), Extra::ReadOnlyTemp},
    };
    bool readOnlyWritable = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes whatever the case before set up: faults, hosts, the missing address, recorded
        // errors and partial files. setUp has to run after this.
        server.ClearFaults();
        hosts = {tree.Url(server.Port())};
        noAddress = false;
        errors.clear();
        const auto temp = cache->TempFolder();
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
        auto files = Files({"level1"});
        c.setUp(files[0]);
        // An optional, so that only the read-only case gives up the right to bypass permissions,
        // and so that it can be taken back before the folder's mode is restored.
        std::optional<ZKTest::WithoutPermissionOverride> unprivileged;
        if (c.extra == Extra::ReadOnlyTemp) {
            std::filesystem::create_directories(temp);
            std::filesystem::permissions(temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            unprivileged.emplace();
            // Running with the power to bypass permissions still: the folder stays writable.
            readOnlyWritable = ::faccessat(AT_FDCWD, temp.c_str(), W_OK, AT_EACCESS) == 0;
        }
        // Only the read-only case is left out when the folder proves writable. The other cases
        // still run, and the skip is reported after them.
        if (!readOnlyWritable || c.extra != Extra::ReadOnlyTemp) {
            auto d = Make(files, Options(0));
            d->Begin();
            // Cancelled right after Begin, without waiting for any data. No OnFileError is
            // expected: a cancel ends the download but is not counted as a failed try.
            if (c.extra == Extra::Cancel) d->Cancel();
            ASSERT_TRUE(main.RunUntil([&] { return d->IsDone(); }));
            EXPECT_EQ(d->Status(), EOperationStatus::Failed);
            EXPECT_EQ(d->Failure().Kind(), c.kind) << d->Error();
            EXPECT_EQ(d->Error(), d->Failure().Reason());
            if (c.extra == Extra::Cancel) {
                EXPECT_TRUE(errors.empty());
            } else {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0].Kind(), c.kind) << errors[0].Reason();
                // The download's error is the file name, ": " and the reason of the try, as in
                // "absent_0123456789abcdef.bundle: HTTP status 404".
                EXPECT_EQ(d->Error(), files[0].fileName + ": " + errors[0].Reason());
            }
            if (c.extra == Extra::ReadOnlyTemp) {
                // Only the end of the reason is promised here, the system's own text for the
                // error; what stands before it is not compared.
                EXPECT_TRUE(errors[0].Reason().ends_with(c.reason)) << errors[0].Reason();
            } else if (!c.reason.empty()) {
                EXPECT_EQ(errors[0].Reason(), c.reason);
            }
        }
        unprivileged.reset();
        // Takes ec so that a temporary folder that does not exist raises no exception. The write
        // permission has to be back before the next case removes the folder.
        std::filesystem::permissions(temp, std::filesystem::perms::owner_all, ec);
    }
    ::close(closed);
    if (readOnlyWritable) GTEST_SKIP() << "the read-only folder stays writable for this process (it may bypass permissions)";
}

TEST_F(BundleDownload, AWholeFileAnsweringARangeStartsThePartialFileOver) {
    // A server that ignores ranges: the partial file left by an earlier try is read back, then the file
    // starts over from its first byte with the full answer.
    const std::string full = ZKTest::ReadFile(tree.NetworkFolder() / Bundle("level1").fileName);
    ZKTest::LoopbackServer plain;
    // Atomic because the handler runs on a thread of the server while the test reads the count on
    // its own.
    std::atomic<int> ranged{0};
    plain.Get("/.*", [&](const httplib::Request& request, httplib::Response& response) {
        // Counted before the ranges are cleared. The header itself remains, so this shows what the
        // downloader asked for, not what it was sent.
        if (request.has_header("Range")) ++ranged;
        // With ranges present the library would cut the body to them and answer 206. Clearing them
        // makes it send the whole file.
        const_cast<httplib::Request&>(request).ranges.clear();  // answered whole, 200
        response.set_content(full, "application/octet-stream");
    });
    const auto part = cache->TempFolder() / (Bundle("level1").fileName + ".part");
    // A correct beginning of 200 KiB, so the downloader has good reason to ask for the rest only.
    tree.dir.Write(std::filesystem::relative(part, tree.dir.Path()).string(), full.substr(0, 200 * 1024));
    hosts = {plain.BaseUrl()};
    auto d = Make(Files({"level1"}), Options());
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    EXPECT_EQ(ranged.load(), 1) << "the partial file was resumed with a range";
    // Adding the full answer to the partial file would give 200 KiB too much, with the beginning
    // twice.
    EXPECT_EQ(ZKTest::ReadFile(cache->BundlePath(Bundle("level1"))), full);
    EXPECT_TRUE(FilesIn(cache->TempFolder()).empty());
}
