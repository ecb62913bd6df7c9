// The launch measured from outside, as a player on a phone lives it: nginx as the content network and the
// development gate on 127.0.0.1, the player (zkplayer of this build tree) at its 60 frames a second, from the
// process's start to the game's `GameApp.Init` line on its standard output. Three contenders, one round each
// in turn (interleaved), medians of the rounds:
//   no update:  the app at 1.0.0, the gate's latest version 1.0.0;
//   update:     the same installed app, the gate's latest version 1.0.1: the sample game's 1.0.1 with 64 bundles
//               of 256 KiB and 4 of 16 MiB more (tag "builtin" of "main"), which the launch downloads;
//   curl:       `curl --parallel --parallel-max 8` fetching the same files from the same nginx (the 1.0.1
//               manifests of both packages and every bundle file the update downloads), as a child process;
// and an empty scene (process start to the end of one frame) for the player's own start.
// Every launch starts from a copy of one installed state (a first launch of 1.0.0 made before the rounds).
// The player runs a trace (Samples.LaunchTrace) that prints each procedure change and the log lines with
// their frame numbers; the program prints the frames of each step of the last round's launches, and the
// medians and the update's time over the no-update launch against curl.
//
//   build/default/bench/bench_launch [--rounds=N] [--trace]
//
// It needs the default tree's zkplayer, zknative and SampleGamePackages (the default build makes them) and
// nginx (scripts/setup-deps); it runs nginx as its own child with a configuration in a temporary folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/PackageManifest.h"
#include "support/NginxProcess.h"
#include "devgate/DevGateServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

using ZKTest::Nginx;

// One line of a child's standard output and when it arrived (ms since the child was spawned).
struct Line {
    double ms;
    std::string text;
};

struct ChildRun {
    bool ok = false;
    double ms = 0;           // spawn to `until` (or to the exit when `until` is empty)
    std::vector<Line> lines;
    int status = -1;
};

// Spawns `argv`, reads its standard output line by line with arrival times, and waits for its end (killed after
// `timeout`). `until`: the line whose arrival ends the measurement.
ChildRun RunChild(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& until,
                  std::chrono::seconds timeout = std::chrono::seconds(120)) {
    ChildRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    auto elapsed = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    std::string pending;
    bool seen = until.empty();
    char buffer[65536];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 1000);
        if (elapsed() > std::chrono::duration<double, std::milli>(timeout).count()) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (ready <= 0) continue;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        const double now = elapsed();
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            run.lines.push_back({now, pending.substr(0, end)});
            if (!seen && run.lines.back().text.find(until) != std::string::npos) {
                seen = true;
                run.ms = now;
            }
        }
    }
    ::close(out[0]);
    ::waitpid(pid, &run.status, 0);
    if (until.empty()) run.ms = elapsed();
    run.ok = seen && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    return run;
}

struct Bench {
    fs::path root, build, source;
    fs::path app, cdn, data, installed, scenes;
    std::unique_ptr<Nginx> nginx;
    std::unique_ptr<DevGate::DevGateServer> gateNoUpdate, gateUpdate;
    std::vector<std::string> curlFiles;  // paths below the content root that the update fetches
    int64_t curlBytes = 0;

    Bench() {
        build = ZK_BINARY_DIR;
        source = ZK_SOURCE_DIR;
        root = fs::temp_directory_path() / ("zk-bench-launch-" + std::to_string(::getpid()));
        app = root / "app-template";
        cdn = root / "cdn";
        data = root / "data";
        installed = root / "installed";
        scenes = root / "scenes";
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Bench() {
        gateNoUpdate.reset();
        gateUpdate.reset();
        nginx.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void Pack() {
        using Engine::Bundles::BundlePacker;
        const fs::path samples = build / "samples/hotcode";
        const auto keys = Engine::Bundles::ManifestSignature::GenerateKeyPair();
        for (const std::string version : {"1.0.0", "1.0.1"}) {
            nlohmann::json description = nlohmann::json::parse(ReadFile(samples / version / "build-description.json"));
            fs::path assets = samples / version / "assets";
            if (version == "1.0.1") {
                // The update's extra art: 64 bundles of 256 KiB and 4 of 16 MiB, random bytes.
                const fs::path extra = root / "assets-1.0.1";
                fs::copy(assets, extra, fs::copy_options::recursive);
                std::mt19937_64 rng(11);
                auto art = [&](const std::string& name, size_t size) {
                    std::string bytes(size, '\0');
                    for (size_t i = 0; i + 8 <= size; i += 8) {
                        const uint64_t v = rng();
                        std::memcpy(&bytes[i], &v, 8);
                    }
                    WriteFile(extra / "Assets/Art" / (name + ".bytes"), bytes);
                    description["packages"][0]["bundles"].push_back(
                        {{"name", name}, {"assets", {"Assets/Art/" + name + ".bytes"}}, {"tags", {"builtin"}}});
                };
                for (int i = 0; i < 64; ++i) art("art_small_" + std::to_string(i), 256u << 10);
                for (int i = 0; i < 4; ++i) art("art_large_" + std::to_string(i), 16u << 20);
                assets = extra;
            }
            BundlePacker::Options options;
            options.assetFolder = assets;
            options.outFolder = cdn;
            if (version == "1.0.0") options.appFolder = app;
            options.privateKeyPem = keys.privateKeyPem;
            BundlePacker::Pack(BundlePacker::Description::FromJson(description.dump()), options);
        }
        // What the update fetches: the 1.0.1 manifests and every 1.0.1 bundle file that 1.0.0 does not have.
        for (const std::string package : {"main", "video"}) {
            const fs::path folder = cdn / "Bundles/Android" / package;
            auto files = [&](const std::string& version) {
                std::vector<std::string> names;
                const auto m = Engine::Bundles::PackageManifest::Parse(
                    ReadFile(folder / (package + "_" + version + ".manifest")), package, version);
                for (const auto& b : m.Bundles()) names.push_back(b.fileName);
                return names;
            };
            const auto before = files("1.0.0");
            for (const char* ext : {".manifest", ".hash", ".sig"})
                curlFiles.push_back("Bundles/Android/" + package + "/" + package + "_1.0.1" + ext);
            for (const auto& name : files("1.0.1"))
                if (std::find(before.begin(), before.end(), name) == before.end())
                    curlFiles.push_back("Bundles/Android/" + package + "/" + name);
        }
        for (const auto& f : curlFiles) curlBytes += static_cast<int64_t>(fs::file_size(cdn / f));
    }

    void Start() {
        nginx = std::make_unique<Nginx>(root / "nginx", cdn, ZKTest::NginxOptions{.sendfile = true});
        if (!nginx->Start()) throw std::runtime_error("nginx did not start: " + ReadFile(root / "nginx/error.log"));
        DevGate::GatePolicy policy;
        policy.lowestAppVersion = "1.0.0";
        policy.latestVersion = "1.0.0";
        gateNoUpdate = std::make_unique<DevGate::DevGateServer>(policy);
        gateNoUpdate->Start(0);
        policy.latestVersion = "1.0.1";
        gateUpdate = std::make_unique<DevGate::DevGateServer>(policy);
        gateUpdate->Start(0);

        // The app's built-in resources: the launcher's UI package and the tips table, as in the demo.
        fs::create_directories(data / "Resources");
        for (const char* resources : {"samples/ui/Resources", "samples/launch/Resources"})
            fs::copy(source / resources, data / "Resources",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        WriteFile(app / "version.txt", "1.0.0");
        WriteFile(app / "stage", "Develop");

        // The launch scene with the trace, quitting one frame after the game's entry.
        nlohmann::json scene = nlohmann::json::parse(ReadFile(source / "samples/launch/HotLaunch.scene.json"));
        scene["name"] = "BenchLaunch";
        for (auto& object : scene["objects"])
            if (object["name"] == "Main")
                object["components"] = nlohmann::json::array(
                    {{{"type", "ZK.Game.Main"}},
                     {{"type", "Samples.LaunchTrace"}},
                     {{"type", "Samples.DemoFinish"}, {"fields", {{"quitAfterGameFrames", 1}}}}});
        WriteFile(scenes / "BenchLaunch.scene.json", scene.dump(2));
        WriteFile(scenes / "Empty.scene.json", R"({"name": "Empty", "objects": []})");
    }

    // An app package whose gate is `gate`.
    fs::path AppFor(const DevGate::DevGateServer& gate, const std::string& name) {
        const fs::path folder = root / name;
        if (!fs::exists(folder)) {
            fs::copy(app, folder, fs::copy_options::recursive);
            WriteFile(folder / "config.json", R"({"Develop": {"Gate": ")" + gate.BaseUrl() + R"(", "Hotupdate": ")" +
                                                  nginx->BaseUrl() + R"(", "BackupHotupdates": [")" +
                                                  nginx->BaseUrl() + R"("]}})");
        }
        return folder;
    }

    ChildRun Launch(const fs::path& appFolder, const fs::path& persistent, const std::string& version) {
        const std::vector<std::string> args = {
            (build / "apps/player/zkplayer").string(), "--scene=BenchLaunch", "--frames=3600",
            "--sceneFolders=[\"" + scenes.string() + "\"]", "--streamingAssetsPath=" + appFolder.string(),
            "--dataPath=" + data.string(), "--persistentDataPath=" + persistent.string(),
            "--temporaryCachePath=" + (root / "cache").string()};
        return RunChild(args, {"LD_LIBRARY_PATH=" + (build / "src/Engine/LuaNative").string()},
                        "[Assembly-Game " + version + "] Init #1");
    }

    // A launch from a fresh copy of the installed state.
    ChildRun LaunchFromInstalled(const fs::path& appFolder, const std::string& version) {
        const fs::path persistent = root / "persistent";
        fs::remove_all(persistent);
        fs::copy(installed, persistent, fs::copy_options::recursive);
        return Launch(appFolder, persistent, version);
    }

    double Curl(std::string* error) {
        const fs::path out = root / "curl-out", config = root / "curl.config";
        if (!fs::exists(config)) {
            std::ofstream c(config);
            for (size_t i = 0; i < curlFiles.size(); ++i)
                c << "url = \"" << nginx->BaseUrl() << "/" << curlFiles[i] << "\"\noutput = \""
                  << (out / std::to_string(i)).string() << "\"\n";
        }
        fs::remove_all(out);
        fs::create_directories(out);
        const ChildRun run = RunChild({"/usr/bin/curl", "--parallel", "--parallel-max", "8", "--silent",
                                       "--show-error", "--fail", "--config", config.string()},
                                      {}, "");
        if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) *error = "curl failed";
        return run.ms;
    }
};

// The frames and times of a launch's steps, from its trace: each procedure (from the frame it was entered in to
// the frame the next one was), and inside the download its manifests, its files and what follows them. The last
// row is the frame in which GameApp.Init ran.
void PrintSteps(const char* title, const ChildRun& run) {
    struct Mark {
        int frame;
        double ms;
        std::string what;
    };
    std::vector<Mark> marks;
    double cpu = 0;
    const auto shortName = [](const std::string& procedure) {
        const size_t dot = procedure.rfind('.');
        return dot == std::string::npos ? procedure : procedure.substr(dot + 1);
    };
    for (const Line& line : run.lines) {
        int frame = 0;
        double ms = 0;
        char rest[4096] = {0};
        if (std::sscanf(line.text.c_str(), "[trace] frame %d ms %lf %4095[^\n]", &frame, &ms, rest) != 3) continue;
        const std::string what = rest;
        if (what.rfind("procedure ", 0) == 0) {
            // The download's first tip is logged as it is entered, before the change is traced.
            const bool manifestsFirst = !marks.empty() && marks.back().what == "  manifests of both packages";
            marks.insert(manifestsFirst ? marks.end() - 1 : marks.end(), {frame, line.ms, shortName(what.substr(10))});
        } else if (what.rfind("cpu ", 0) == 0) {
            cpu = std::atof(what.c_str() + 4);
        } else if (what == "log SetLoadingTip: download_versionlist") {
            marks.push_back({frame, line.ms, "  manifests of both packages"});
        } else if (what == "log SetLoadingTip: download_files") {
            marks.push_back({frame, line.ms, "  the files"});
        } else if (what.rfind("log LoadLocalVersion: ", 0) == 0 && !marks.empty() &&
                   marks.back().what == "  the files") {
            marks.push_back({frame, line.ms, "  the version, the cache clear"});
        }
    }
    std::printf("\n%s: GameApp.Init at %.0f ms (frame %d), %.0f ms of CPU\n", title, run.ms,
                marks.empty() ? 0 : marks.back().frame, cpu);
    std::printf("  %-34s %6s %7s %8s\n", "step", "frame", "frames", "ms");
    for (size_t i = 0; i < marks.size(); ++i) {
        const bool last = i + 1 == marks.size();
        // A procedure's row spans to the next procedure; a row inside the download to the next row.
        size_t next = i + 1;
        if (marks[i].what[0] != ' ')
            while (next < marks.size() && marks[next].what[0] == ' ') ++next;
        if (last) {
            std::printf("  %-34s %6d %7s %8s\n", (marks[i].what + ": GameApp.Init").c_str(), marks[i].frame, "", "");
            break;
        }
        const Mark& to = next < marks.size() ? marks[next] : marks.back();
        std::printf("  %-34s %6d %7d %8.0f\n", marks[i].what.c_str(), marks[i].frame, to.frame - marks[i].frame,
                    to.ms - marks[i].ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(arg.c_str() + 9));
        else if (arg == "--trace") trace = true;
        else {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--trace]\n", argv[0]);
            return 2;
        }
    }
    if (!fs::exists(ZKTest::kNginx)) {
        std::fprintf(stderr, "nginx is missing: run scripts/setup-deps\n");
        return 1;
    }
    try {
        Bench bench;
        bench.Pack();
        bench.Start();
        const fs::path noUpdateApp = bench.AppFor(*bench.gateNoUpdate, "app-no-update");
        const fs::path updateApp = bench.AppFor(*bench.gateUpdate, "app-update");

        // The installed state: a first launch of 1.0.0 (the shipped manifests copied into the cache).
        ChildRun first = bench.Launch(noUpdateApp, bench.installed, "1.0.0");
        if (!first.ok) {
            std::fprintf(stderr, "the first launch did not reach GameApp.Init of 1.0.0\n");
            for (const auto& l : first.lines) std::fprintf(stderr, "%s\n", l.text.c_str());
            return 1;
        }
        fs::remove_all(bench.root / "cache");

        std::map<std::string, std::vector<double>> times;
        ChildRun lastNoUpdate, lastUpdate;
        for (int round = 0; round < rounds; ++round) {
            std::string error;
            times["curl"].push_back(bench.Curl(&error));
            ChildRun empty = RunChild({(bench.build / "apps/player/zkplayer").string(), "--scene=Empty", "--frames=1",
                                       "--sceneFolders=[\"" + bench.scenes.string() + "\"]",
                                       "--persistentDataPath=" + (bench.root / "empty").string(),
                                       "--dataPath=" + (bench.root / "empty").string()},
                                      {}, "");
            times["empty scene"].push_back(empty.ms);
            lastNoUpdate = bench.LaunchFromInstalled(noUpdateApp, "1.0.0");
            lastUpdate = bench.LaunchFromInstalled(updateApp, "1.0.1");
            if (!error.empty() || !lastNoUpdate.ok || !lastUpdate.ok) {
                std::fprintf(stderr, "round %d failed: %s%s%s\n", round + 1, error.c_str(),
                             lastNoUpdate.ok ? "" : " (the no-update launch)", lastUpdate.ok ? "" : " (the update)");
                const ChildRun& bad = lastUpdate.ok ? lastNoUpdate : lastUpdate;
                for (const auto& l : bad.lines) std::fprintf(stderr, "%s\n", l.text.c_str());
                return 1;
            }
            times["no update"].push_back(lastNoUpdate.ms);
            times["update"].push_back(lastUpdate.ms);
            std::printf("round %d: curl %.0f ms, empty scene %.0f ms, no update %.0f ms, update %.0f ms\n", round + 1,
                        times["curl"].back(), empty.ms, lastNoUpdate.ms, lastUpdate.ms);
            std::fflush(stdout);
        }
        if (trace) {
            for (const auto& l : lastUpdate.lines) std::printf("%8.1f %s\n", l.ms, l.text.c_str());
        }
        PrintSteps("no update (last round)", lastNoUpdate);
        PrintSteps("update 1.0.0 -> 1.0.1 (last round)", lastUpdate);

        const double curl = Median(times["curl"]), noUpdate = Median(times["no update"]),
                     update = Median(times["update"]);
        std::printf("\nmedians of %d interleaved rounds (nginx and the development gate on 127.0.0.1; the update "
                    "fetches %zu files, %.1f MiB):\n",
                    rounds, bench.curlFiles.size(), static_cast<double>(bench.curlBytes) / (1 << 20));
        for (const auto& [name, v] : times) std::printf("  %-12s %8.0f ms\n", name.c_str(), Median(v));
        std::printf("  update - no update: %.0f ms = %.2f x curl (at most 1.5)\n", update - noUpdate,
                    (update - noUpdate) / curl);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_launch: %s\n", e.what());
        return 1;
    }
}
