// Downloads one tree (1,000 files of 64 KiB and 8 files of 32 MiB) from the development content server on
// 127.0.0.1, through `curl --parallel --parallel-max 8` and through our downloader on the same URLs, in
// rounds that run each contender once in turn (interleaved), and prints the median time of each and the
// ratios. Our downloader also checks every file's size and SHA-256 and renames it into place. It runs
//   alone:         its main-thread work runs as soon as it is posted;
//   player 60 fps: its main-thread work (addresses, callbacks) runs once per frame of a 60 fps loop, as
//                  inside the player, where the remote-address service is asked in the task phase;
//   fsync:         alone, with `syncBeforeRename` on (off by default).
// A second part: many small bundles, 10,000 files of 64 KiB served by nginx, the first 100, 1,000 and all 10,000
// fetched by curl and by our downloader alone, interleaved, with the wall time and the CPU time of each (ours: the
// whole process, every thread; curl: the child).
// A third part parses a signed 100,000-entry manifest and prints its time and the peak memory it took.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <malloc.h>
#include <sys/resource.h>

#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/PackageManifest.h"

#include "support/NginxProcess.h"

using namespace Engine::Bundles;
namespace fs = std::filesystem;

namespace {

// The input of the first benchmark: 8 big and 1,000 small files in a temporary folder with the
// process id in its name, the list both contenders fetch, and the server that offers them. It is
// built once and shared by the rounds, so the contenders read the same bytes from the same
// addresses.
struct Tree {
    fs::path root;
    std::vector<DownloadFile> files;  // destinations relative to the output folder
    std::unique_ptr<DevContentServer> server;
    std::string base;

    // Writes 8 x 32 MiB + 1,000 x 64 KiB = 318.5 MiB, and starts the server only once the files
    // are complete.
    Tree() {
        root = fs::temp_directory_path() / ("zk-bench-bundles-" + std::to_string(::getpid()));
        const fs::path folder = root / "cdn/Bundles/Android/main";
        fs::create_directories(folder);
        // A fixed seed gives the same bytes, and so the same hashes, on each run of the program.
        std::mt19937_64 rng(7);
        auto make = [&](const std::string& name, size_t size) {
            std::string bytes(size, '\0');
            // Fills whole 8-byte words, 8,192 of them for 64 KiB. Both sizes used are multiples of
            // 8; another size would keep up to 7 zero bytes at its end.
            for (size_t i = 0; i + 8 <= size; i += 8) {
                const uint64_t v = rng();
                std::memcpy(&bytes[i], &v, 8);
            }
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file.
            std::ofstream(folder / name, std::ios::binary) << bytes;
            DownloadFile f;
            f.fileName = name;
            f.destination = name;
            f.size = static_cast<int64_t>(size);
            f.sha256 = HashStream::Sha256Hex(bytes);
            files.push_back(std::move(f));
        };
        for (int i = 0; i < 8; ++i) make("big_" + std::to_string(i) + ".bundle", 32u << 20);
        for (int i = 0; i < 1000; ++i) make("small_" + std::to_string(i) + ".bundle", 64u << 10);
        server = std::make_unique<DevContentServer>(root / "cdn");
        server->Start();
        // Ends in a slash because file names are appended to it directly. The path after the host
        // mirrors `folder` below "cdn", the folder handed to the server.
        base = server->BaseUrl() + "/Bundles/Android/main/";
    }
    ~Tree() {
        // The server goes before the folder it serves. Left to the member destructors, it would
        // still be running while the files are removed.
        server.reset();
        std::error_code ec;
        // The error_code overload reports a failure instead of throwing, since an exception
        // leaving a destructor ends the program.
        fs::remove_all(root, ec);
    }
};

Tree& TheTree() {
    // Built on the first call, which the benchmark makes before its loop, and destroyed at program
    // exit, when the folder is removed.
    static Tree tree;
    return tree;
}

// The main thread of a download: posted work runs at once (`frameRate` 0) or once per frame.
class MainQueue {
public:
    explicit MainQueue(int frameRate) : m_FrameRate(frameRate) {}
    // May be called from several threads. The lock is released before the notify, so the woken
    // thread does not run straight into a held mutex.
    void Post(std::function<void()> fn) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Queue.push_back(std::move(fn));
        }
        m_Cv.notify_one();
    }
    // Runs posted work on the calling thread until `done` holds. `done` is tested only between
    // batches, and at frame rate 0 the wait ends only when something is posted, so a change that
    // makes `done` true without a Post would not wake it.
    void RunUntil(const std::function<bool()>& done) {
        using Clock = std::chrono::steady_clock;
        // Integer division: 60 fps gives 16,666,666 ns a frame.
        const auto frame = m_FrameRate > 0 ? std::chrono::nanoseconds(1000000000 / m_FrameRate) : Clock::duration{};
        auto nextFrame = Clock::now() + frame;
        while (!done()) {
            std::deque<std::function<void()>> batch;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                if (m_FrameRate > 0) {
                    // Sleep until the frame's task phase, then run what was posted before it.
                    lock.unlock();
                    // The mutex is free during the sleep, so other threads can go on posting.
                    std::this_thread::sleep_until(nextFrame);
                    // Steps from the planned time, not from now, so a late wake-up does not shift
                    // later frames. After a batch of 50 ms at 60 fps the next deadlines have
                    // already passed and their sleeps return at once until the schedule is caught
                    // up.
                    nextFrame += frame;
                    lock.lock();
                } else {
                    // The predicate covers work posted before the wait began as well as spurious
                    // wake-ups.
                    m_Cv.wait(lock, [&] { return !m_Queue.empty(); });
                }
                // Takes the whole queue in one step and runs it without the lock, so a function
                // may itself call Post. What it posts lands in the next batch, which in frame mode
                // means the next frame.
                batch.swap(m_Queue);
            }
            for (auto& fn : batch) fn();
        }
    }

private:
    int m_FrameRate;
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::deque<std::function<void()>> m_Queue;
};

std::map<std::string, std::vector<double>> g_Times;  // seconds of every round, by contender

// Takes a copy, so the sort leaves the caller's rounds in order. An even count averages the middle
// two: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Downloads the whole tree once and answers the wall time in seconds. `error` is written only on
// failure, so one string can collect the result of several calls; the time of a failed run is
// returned too and left to the caller to discard.
double Ours(Tree& tree, bool sync, int frameRate, std::string* error) {
    const fs::path out = tree.root / "out-ours";
    // Clears the previous round's files, and the Temp folder below them, before the clock starts:
    // the deletion is not timed and the downloader finds nothing already in place.
    fs::remove_all(out);
    std::vector<DownloadFile> files = tree.files;
    for (auto& f : files) f.destination = out / f.destination;
    const auto start = std::chrono::steady_clock::now();
    // Declared before the downloader, so it is destroyed after it: the downloader's post callback
    // holds a reference to this queue.
    MainQueue main(frameRate);
    DownloaderOptions options;
    // The same limit as curl's --parallel-max 8, to keep the comparison even.
    options.maxConcurrency = 8;
    options.failedTryAgain = 0;
    options.tempFolder = out / "Temp";
    options.syncBeforeRename = sync;
    Downloader d(files, options, [&](const std::string& name, int) { return tree.base + name; },
                 [&](std::function<void()> fn) { main.Post(std::move(fn)); });
    d.Begin();
    main.RunUntil([&] { return d.IsDone(); });
    if (d.Status() != EOperationStatus::Succeeded) *error = d.Error();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What one fetch took. CPU time can exceed wall time when threads overlap: four threads busy for
// 0.5 s cost 2 s of CPU.
struct Cost {
    double seconds = 0;
    double cpuSeconds = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// User plus system time of all threads of this process. RUSAGE_SELF leaves out child processes, so
// curl's work is not charged to our downloader.
double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// `curl --parallel --parallel-max 8` of `files` below `base` into `out` (a config file written once at `config`).
Cost CurlFetch(const std::vector<DownloadFile>& files, const std::string& base, const fs::path& out,
               const fs::path& config, std::string* error) {
    // Written only when absent, and it holds full addresses and output paths. A config path
    // therefore has to stay tied to one set of files, `base` and `out`; the small-file rounds put
    // the count into its name for this reason.
    if (!fs::exists(config)) {
        std::ofstream c(config);
        for (const auto& f : files)
            c << "url = \"" << base << f.fileName << "\"\noutput = \"" << (out / f.fileName).string() << "\"\n";
    }
    fs::remove_all(out);
    // curl is not told to create folders, so the output folder has to exist before it starts.
    fs::create_directories(out);
    // Starting the curl process and reading its config count as part of its time.
    const auto start = std::chrono::steady_clock::now();
    const std::string configArg = config.string();
    // With --fail an HTTP error gives a non-zero exit status instead of an error page saved as if
    // it were the file.
    const char* argv[] = {"curl",     "--parallel", "--parallel-max",  "8",      "--silent", "--no-progress-meter",
                          "--show-error", "--fail", "--config", configArg.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        *error = "cannot run curl";
        return {};
    }
    int status = 0;
    // wait4 fills this with the usage of that one child, whereas RUSAGE_CHILDREN would add up the
    // curl runs of earlier rounds.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // A curl ended by a signal has no exit status, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) *error = "curl failed";
    Cost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return cost;
}

double Curl(Tree& tree, std::string* error) {
    return CurlFetch(tree.files, tree.base, tree.root / "out-curl", tree.root / "curl.config", error).seconds;
}

// One round: every contender once, in turn.
void BM_InterleavedRound(benchmark::State& state) {
    Tree& tree = TheTree();
    for (auto _ : state) {
        // Shared by the four runs and tested once after them. A failure in one drops the whole
        // round, so the four lists in g_Times keep equal lengths.
        std::string error;
        const double curl = Curl(tree, &error);
        const double alone = Ours(tree, false, 0, &error);
        const double player = Ours(tree, false, 60, &error);
        const double synced = Ours(tree, true, 0, &error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        g_Times["curl --parallel-max 8"].push_back(curl);
        g_Times["ours alone"].push_back(alone);
        g_Times["ours in a 60 fps player"].push_back(player);
        g_Times["ours alone, fsync"].push_back(synced);
        // The library sees only the sum of the four timed parts, without the clean-up between
        // them. The figures per contender come from g_Times, which main prints.
        state.SetIterationTime(curl + alone + player + synced);
    }
}

// 10,000 files of 64 KiB (random bytes) served by nginx on 127.0.0.1.
struct SmallTree {
    fs::path root;
    std::vector<DownloadFile> files;
    std::unique_ptr<ZKTest::Nginx> nginx;
    std::string base;

    // Writes 10,000 x 64 KiB = 625 MiB. One buffer serves all the files; its size is a multiple of
    // 8, so each pass overwrites it completely.
    SmallTree() {
        root = fs::temp_directory_path() / ("zk-bench-small-" + std::to_string(::getpid()));
        const fs::path folder = root / "cdn/Bundles/Android/main";
        fs::create_directories(folder);
        std::mt19937_64 rng(13);
        std::string bytes(64u << 10, '\0');
        for (int i = 0; i < 10000; ++i) {
            for (size_t k = 0; k + 8 <= bytes.size(); k += 8) {
                const uint64_t v = rng();
                std::memcpy(&bytes[k], &v, 8);
            }
            DownloadFile f;
            f.fileName = "small_" + std::to_string(i) + ".bundle";
            f.destination = f.fileName;
            f.size = static_cast<int64_t>(bytes.size());
            f.sha256 = HashStream::Sha256Hex(bytes);
            std::ofstream(folder / f.fileName, std::ios::binary) << bytes;
            files.push_back(std::move(f));
        }
        // nginx gets a prefix folder beside "cdn", not inside it, so its own files are not part of
        // what it serves.
        nginx = std::make_unique<ZKTest::Nginx>(root / "nginx", root / "cdn", ZKTest::NginxOptions{.sendfile = true});
        if (!nginx->Start()) throw std::runtime_error("nginx did not start");
        base = nginx->BaseUrl() + "/Bundles/Android/main/";
    }
    ~SmallTree() {
        // Stops nginx before its prefix and the served files are removed.
        nginx.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

SmallTree& TheSmallTree() {
    static SmallTree tree;
    return tree;
}

// Each count takes that many files from the front of the list, so none may exceed the 10,000 that
// SmallTree makes.
const int kSmallCounts[] = {100, 1000, 10000};
std::map<std::string, std::vector<Cost>> g_SmallCosts;  // by contender and count

// The counterpart of Ours for the first `count` files, without frame pacing or syncing, which also
// measures CPU time. The clean-up and the building of the file list come before both measurements
// start.
Cost OursSmall(SmallTree& tree, size_t count, std::string* error) {
    const fs::path out = tree.root / "out-ours";
    fs::remove_all(out);
    std::vector<DownloadFile> files(tree.files.begin(), tree.files.begin() + static_cast<std::ptrdiff_t>(count));
    for (auto& f : files) f.destination = out / f.destination;
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    MainQueue main(0);
    DownloaderOptions options;
    options.maxConcurrency = 8;
    options.failedTryAgain = 0;
    options.tempFolder = out / "Temp";
    Downloader d(files, options, [&](const std::string& name, int) { return tree.base + name; },
                 [&](std::function<void()> fn) { main.Post(std::move(fn)); });
    d.Begin();
    main.RunUntil([&] { return d.IsDone(); });
    if (d.Status() != EOperationStatus::Succeeded) *error = d.Error();
    Cost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A difference of two process totals, so it includes whatever else this process does in
    // between, on any thread.
    cost.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    return cost;
}

// One round: for each count, curl then ours.
void BM_SmallFilesRound(benchmark::State& state) {
    // Tested before TheSmallTree is called, so a machine without nginx skips at once instead of
    // first writing 625 MiB.
    if (!fs::exists(ZKTest::kNginx)) {
        state.SkipWithError("nginx is missing: run scripts/setup-deps");
        return;
    }
    SmallTree& tree = TheSmallTree();
    for (auto _ : state) {
        double total = 0;
        for (const int count : kSmallCounts) {
            std::string error;
            const std::vector<DownloadFile> files(tree.files.begin(), tree.files.begin() + count);
            const Cost curl = CurlFetch(files, tree.base, tree.root / "out-curl",
                                        tree.root / ("curl-" + std::to_string(count) + ".config"), &error);
            const Cost ours = OursSmall(tree, static_cast<size_t>(count), &error);
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                // Leaves both loops, where a break would leave only the inner one. Results already
                // stored for smaller counts stay: a failure at 1,000 in the first round leaves one
                // entry for 100 and none for 10,000, which main allows for.
                return;
            }
            g_SmallCosts["curl " + std::to_string(count)].push_back(curl);
            g_SmallCosts["ours " + std::to_string(count)].push_back(ours);
            total += curl.seconds + ours.seconds;
        }
        state.SetIterationTime(total);
    }
}

// A signed manifest of 100,000 bundles and 100,000 assets, checked (hash, signature) and parsed.
struct BigManifest {
    std::string bytes, hash, signature, publicKey;
    // Builds the manifest through the same classes that later check it, so hash and signature fit
    // the text.
    BigManifest() {
        const auto keys = ManifestSignature::GenerateKeyPair();
        publicKey = keys.publicKeyPem;
        ManifestData data;
        data.package = "main";
        data.version = "2.0";
        for (int i = 0; i < 100000; ++i) {
            BundleInfo b;
            b.name = "bundle_" + std::to_string(i);
            b.fileName = b.name + "_" + std::string(16, 'a') + ".bundle";
            b.size = 1000 + static_cast<uint64_t>(i);
            // The hash of the name, not of any content: it only gives each bundle a distinct value
            // of the right form.
            b.sha256 = HashStream::Sha256Hex(b.name);
            b.tags = {"dlc"};
            // A chain: each bundle but the first depends on the one before it, which makes 99,999
            // dependencies and no cycle.
            if (i > 0) b.dependencies = {"bundle_" + std::to_string(i - 1)};
            // Has to come before the move below, because it still reads b.name.
            data.assets.push_back(AssetInfo{"Assets/Level/Object_" + std::to_string(i) + ".prefab", b.name, "SceneObject", ""});
            data.bundles.push_back(std::move(b));
        }
        bytes = PackageManifest(std::move(data)).ToJson();
        // Hash and signature are both taken over this exact text, so a change to `bytes` after
        // this point would make them stale.
        hash = PackageManifest::HashText(bytes);
        signature = ManifestSignature::Sign(keys.privateKeyPem, bytes);
    }
};

// Bytes now held through malloc. Large blocks that glibc maps directly are counted in hblkhd and
// not in uordblks, so both are needed.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_VerifyAndParse100kManifest(benchmark::State& state) {
    // Static, so it is built once, outside the timed loop, even if the library calls this function
    // again.
    static BigManifest big;
    size_t peak = 0;
    for (auto _ : state) {
        // The baseline already contains the manifest text, so the peak shows only what the check
        // and the parse add.
        const size_t before = HeapInUse();
        // The peak is sampled by a watcher thread while the parse runs.
        std::atomic<bool> running{true};
        std::atomic<size_t> highest{0};
        std::thread watcher([&] {
            while (running.load()) {
                const size_t now = HeapInUse();
                if (now > highest.load()) highest.store(now);
                // Samples about every 200 µs; a shorter peak may fall between two samples.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        {
            const auto m = PackageManifest::Verify(big.bytes, big.hash, big.signature, big.publicKey, "main", "2.0");
            benchmark::DoNotOptimize(m.Bundles().size());
            // One sample on this thread while `m` is still alive, so the finished manifest is
            // counted even if the watcher took no sample late in the parse. `m` is freed at the
            // end of the block, before the next iteration takes its baseline.
            const size_t now = HeapInUse();
            if (now > highest.load()) highest.store(now);
        }
        // Has to precede the join, as the watcher loops until it sees this.
        running = false;
        watcher.join();
        // Keeps the highest of the iterations. The comparison guards the unsigned subtraction,
        // which would wrap to a huge number if the heap had shrunk below the baseline.
        peak = std::max(peak, highest.load() > before ? highest.load() - before : 0);
    }
    state.counters["manifest_MB"] = static_cast<double>(big.bytes.size()) / 1e6;
    // Peak relative to the text: 60 MB on top of a 30 MB manifest gives 2.
    state.counters["peak_over_size"] = static_cast<double>(peak) / static_cast<double>(big.bytes.size());
}

}  // namespace

// UseManualTime makes the SetIterationTime values count. The fixed, odd number of iterations gives
// seven rounds, so the median is one measured round rather than an average of two.
BENCHMARK(BM_InterleavedRound)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_SmallFilesRound)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_VerifyAndParse100kManifest)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Empty when the small-file benchmark was filtered out, skipped, or failed before its first
    // result; the table is then left out.
    if (!g_SmallCosts.empty()) {
        // The member pointer chooses the figure, so one lambda serves both wall and CPU time.
        auto median = [](const std::vector<Cost>& costs, double Cost::*field) {
            std::vector<double> v;
            for (const Cost& c : costs) v.push_back(c.*field);
            return Median(v);
        };
        std::printf("\nmany small bundles from nginx on 127.0.0.1 (64 KiB each), median of %zu interleaved rounds:\n",
                    g_SmallCosts.begin()->second.size());
        std::printf("  %7s %12s %12s %12s %12s %8s %8s\n", "files", "curl ms", "ours ms", "curl CPU ms", "ours CPU ms",
                    "time", "CPU");
        for (const int count : kSmallCounts) {
            // operator[] adds an empty list for a count without results. The test below then skips
            // that row, which would otherwise divide by a median of 0.
            const auto& curl = g_SmallCosts["curl " + std::to_string(count)];
            const auto& ours = g_SmallCosts["ours " + std::to_string(count)];
            if (curl.empty() || ours.empty()) continue;
            // Medians are taken per contender first and then divided: 150 ms for ours against 200
            // ms for curl prints 0.75x.
            const double ct = median(curl, &Cost::seconds), ot = median(ours, &Cost::seconds);
            const double cc = median(curl, &Cost::cpuSeconds), oc = median(ours, &Cost::cpuSeconds);
            std::printf("  %7d %12.0f %12.0f %12.0f %12.0f %7.2fx %7.2fx\n", count, ct * 1000, ot * 1000, cc * 1000,
                        oc * 1000, ot / ct, oc / cc);
        }
        std::printf("  (ratios ours / curl; at most 1: as fast as curl or faster)\n");
    }
    const auto curl = g_Times.find("curl --parallel-max 8");
    // Without results of the first benchmark there is no curl time to divide by, and the program
    // ends normally.
    if (curl == g_Times.end()) return 0;
    std::printf("\nmedian of %zu interleaved rounds, 1,000 x 64 KiB + 8 x 32 MiB from the development server on 127.0.0.1:\n",
                curl->second.size());
    // The map is sorted by name, so the contenders appear in alphabetical order, not in the order
    // they ran.
    for (const auto& [name, times] : g_Times) std::printf("  %-26s %8.1f ms\n", name.c_str(), Median(times) * 1000);
    for (const auto& [name, times] : g_Times)
        if (name != curl->first)
            std::printf("  ratio %-26s / curl: %.2f (at most 1: as fast as curl or faster)\n", name.c_str(),
                        Median(times) / Median(curl->second));
    return 0;
}
