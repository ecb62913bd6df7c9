// Downloads one tree (1,000 files of 64 KiB and 8 files of 32 MiB) from the development content server on
// 127.0.0.1, through our downloader and through `curl --parallel --parallel-max 8` on the same URLs, and
// prints the ratio of the times. Our downloader also checks every file's size and SHA-256 and renames it
// into place; it runs once with the fsync before the rename (as shipped) and once without (as curl does).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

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

#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/HashStream.h"

extern char** environ;

using namespace Engine::Bundles;
namespace fs = std::filesystem;

namespace {

struct Tree {
    fs::path root;
    std::vector<DownloadFile> files;  // destinations relative to the output folder
    std::unique_ptr<DevContentServer> server;
    std::string base;

    Tree() {
        root = fs::temp_directory_path() / ("zk-bench-bundles-" + std::to_string(::getpid()));
        const fs::path folder = root / "cdn/Bundles/Android/main";
        fs::create_directories(folder);
        std::mt19937_64 rng(7);
        auto make = [&](const std::string& name, size_t size) {
            std::string bytes(size, '\0');
            for (size_t i = 0; i + 8 <= size; i += 8) {
                const uint64_t v = rng();
                std::memcpy(&bytes[i], &v, 8);
            }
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
        base = server->BaseUrl() + "/Bundles/Android/main/";
    }
    ~Tree() {
        server.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Tree& TheTree() {
    static Tree tree;
    return tree;
}

class MainQueue {
public:
    void Post(std::function<void()> fn) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Queue.push_back(std::move(fn));
        }
        m_Cv.notify_one();
    }
    void RunUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Cv.wait(lock, [&] { return !m_Queue.empty(); });
            auto fn = std::move(m_Queue.front());
            m_Queue.pop_front();
            lock.unlock();
            fn();
        }
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::deque<std::function<void()>> m_Queue;
};

std::map<std::string, double> g_Best;  // seconds, best iteration per benchmark

void Record(const std::string& name, double seconds) {
    auto it = g_Best.find(name);
    if (it == g_Best.end() || seconds < it->second) g_Best[name] = seconds;
}

void Ours(benchmark::State& state, bool sync) {
    Tree& tree = TheTree();
    const fs::path out = tree.root / "out-ours";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        std::vector<DownloadFile> files = tree.files;
        for (auto& f : files) f.destination = out / f.destination;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        MainQueue main;
        DownloaderOptions options;
        options.maxConcurrency = 8;
        options.failedTryAgain = 0;
        options.tempFolder = out / "Temp";
        options.syncBeforeRename = sync;
        Downloader d(files, options, [&](const std::string& name, int) { return tree.base + name; },
                     [&](std::function<void()> fn) { main.Post(std::move(fn)); });
        d.Begin();
        main.RunUntil([&] { return d.IsDone(); });
        if (d.Status() != EOperationStatus::Succeeded) state.SkipWithError(d.Error().c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        Record(sync ? "ours (fsync)" : "ours (no fsync)", seconds);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>((8ll << 25) + 1000ll * (64 << 10)));
}

void BM_OurDownloader(benchmark::State& state) { Ours(state, true); }
void BM_OurDownloaderNoSync(benchmark::State& state) { Ours(state, false); }

void BM_CurlParallel8(benchmark::State& state) {
    Tree& tree = TheTree();
    const fs::path out = tree.root / "out-curl";
    const fs::path config = tree.root / "curl.config";
    {
        std::ofstream c(config);
        for (const auto& f : tree.files)
            c << "url = \"" << tree.base << f.fileName << "\"\noutput = \"" << (out / f.fileName).string() << "\"\n";
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::string configArg = config.string();
        const char* argv[] = {"curl", "--parallel", "--parallel-max", "8", "--silent", "--show-error", "--fail",
                              "--config", configArg.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("cannot run curl");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        Record("curl --parallel-max 8", seconds);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>((8ll << 25) + 1000ll * (64 << 10)));
}

}  // namespace

BENCHMARK(BM_CurlParallel8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_OurDownloader)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_OurDownloaderNoSync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TheTree();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto curl = g_Best.find("curl --parallel-max 8");
    std::printf("\nbest of 5, 1,000 x 64 KiB + 8 x 32 MiB from the development server on 127.0.0.1:\n");
    for (const auto& [name, seconds] : g_Best) std::printf("  %-22s %8.1f ms\n", name.c_str(), seconds * 1000);
    if (curl != g_Best.end())
        for (const auto& [name, seconds] : g_Best)
            if (name != curl->first)
                std::printf("  ratio %s / curl: %.2f (below 1: ours is faster)\n", name.c_str(), seconds / curl->second);
    return 0;
}
