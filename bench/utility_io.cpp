// Utility file work: MD5 of a 256 MiB file through Util::md5file against the system's md5sum on the same file
// (both times reported as counters), and loading a CSV table of 100,000 rows.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameworkAOT/Utility/CSVFileHelper.h"
#include "FrameworkAOT/Utility/Util.h"

// Times two file jobs against inputs generated on disk. Each benchmark first asks for its input,
// which a function-local static writes once into a shared temporary folder, so generation stays
// outside the timed loop and repetitions reuse the file. The hashing benchmark runs the in-process
// helper, then an external process on the same file, and compares the two digests as well as their
// times. The table benchmark loads a saved table and checks its row count.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A temporary folder for the benchmark's files, removed at exit.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "zk-bench-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so it needs the writable buffer of
        // a string, and the final path is known only after the call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_Path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(m_Path, ec);
    }
    const fs::path& Path() const { return m_Path; }

private:
    fs::path m_Path;
};

// The folder is created on first use. The file functions call this while initializing their own
// statics, so the folder is finished before their paths are and is destroyed after them.
Scratch& Folder() {
    static Scratch scratch;
    return scratch;
}

const fs::path& BigFile() {
    static const fs::path path = [] {
        fs::path p = Folder().Path() / "big.bin";
        std::ofstream out(p, std::ios::binary);
        // The fixed seed gives the same bytes on every run. The block holds 131,072 values of 8
        // bytes, 1,048,576 bytes, and 256 refilled writes make 268,435,456.
        std::mt19937_64 random(42);
        std::vector<uint64_t> block(1 << 17);  // 1 MiB
        for (int mib = 0; mib < 256; ++mib) {
            for (auto& v : block) v = random();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
        if (!out) throw std::runtime_error("cannot write the 256 MiB file");
        return p;
    }();
    return path;
}

// md5sum's digest of `file`, run as a child process with its output read through a pipe.
std::string Md5sum(const fs::path& file) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = "md5sum", path = file.string();
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t child = 0;
    int rc = posix_spawnp(&child, "md5sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end: the read loop ends only when every copy is closed,
    // so keeping this one open would block it forever.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot run md5sum");
    }
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Reaping comes after the pipe is drained, so the child cannot be stuck on a full pipe while
    // the parent waits for it.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.size() < 32) throw std::runtime_error("md5sum failed");
    return out.substr(0, 32);
}

void BM_Md5File256MiB(benchmark::State& state) {
    const fs::path& file = BigFile();
    double helperSeconds = 0, md5sumSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::string ours = Norvane::Util::md5file(file.string());
        auto t1 = std::chrono::steady_clock::now();
        // The reported time leaves out the child process, whose cost is measured only by the clock
        // readings. That figure includes starting the process and collecting its output.
        state.PauseTiming();
        std::string theirs = Md5sum(file);
        auto t2 = std::chrono::steady_clock::now();
        if (ours != theirs) state.SkipWithError("the digests differ");
        helperSeconds += std::chrono::duration<double>(t1 - t0).count();
        md5sumSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ours);
    }
    // Only the helper's bytes count towards throughput: three iterations give 805,306,368 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 1024 * 1024);
    state.counters["helper_s"] = benchmark::Counter(helperSeconds, benchmark::Counter::kAvgIterations);
    state.counters["md5sum_s"] = benchmark::Counter(md5sumSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Md5File256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const fs::path& CsvFile() {
    static const fs::path path = [] {
        Engine::DataTable dt;
        for (const char* name : {"id", "name", "note", "score", "tags"}) dt.AddColumn(name);
        for (int i = 0; i < 100000; ++i) {
            // Rows mix plain, quoted and empty fields. Row 150 gets the note with comma and quotes
            // (150 % 10 is 0), score "50.5" (1050 % 1000 is 50) and empty tags (150 % 3 is 0).
            std::string id = std::to_string(i);
            dt.AddRow({id, "item " + id, i % 10 == 0 ? "has, a comma and \"quotes\"" : "plain",
                       std::to_string(i * 7 % 1000) + ".5", i % 3 == 0 ? "" : "a;b;c"});
        }
        fs::path p = Folder().Path() / "table.csv";
        Norvane::CSVFileHelper::SaveCSV(dt, p.string());
        return p;
    }();
    return path;
}

void BM_CsvLoad100kRows(benchmark::State& state) {
    const fs::path& file = CsvFile();
    for (auto _ : state) {
        Engine::DataTable dt = Norvane::CSVFileHelper::OpenCSV(file.string());
        if (dt.RowCount() != 100000) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(dt);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100000);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_CsvLoad100kRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
