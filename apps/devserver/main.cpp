// devserver: serves a content-network tree over HTTP on 127.0.0.1, with optional fault injection.
//   devserver --root DIR [--port N] [--faults FILE] [--fault JSON]... [--seed N] [--crash-dir DIR]
// With --crash-dir it also collects crash reports at POST /crash-reports into that folder.
// Prints "serving http://127.0.0.1:<port>" once it listens; stops on SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/DevCrashCollector.h"

using namespace Engine::Bundles;

namespace {
// Set by the signal handler and polled by main about every 100 ms, so the shutdown itself runs in
// ordinary code instead of inside the handler.
volatile std::sig_atomic_t g_Stop = 0;
void OnSignal(int) { g_Stop = 1; }

int Usage() {
    std::cerr << "usage: devserver --root DIR [--port N] [--faults FILE] [--fault JSON]... [--seed N] [--crash-dir DIR]\n"
                 "  a fault is a JSON object with: files (glob), rate (0..1), first (count per file), status,\n"
                 "  resetAfter, truncateAfter, delayMs, pauseAfter, corruptOffset\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string root;
    std::string crashDir;
    int port = 0;
    uint64_t seed = 1;
    std::vector<ContentFault> faults;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Consumes the next argument by advancing i, so a branch may call it only once. In
            // "--seed 5" at i = 1 it returns "5" and leaves i at 2; with nothing left it throws,
            // which ends in exit code 1.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw BundleError(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--root") root = value();
            else if (arg == "--port") port = std::stoi(value());
            else if (arg == "--seed") seed = std::stoull(value());
            else if (arg == "--crash-dir") crashDir = value();
            else if (arg == "--fault") faults.push_back(ContentFault::FromJson(value()));
            else if (arg == "--faults") {
                // The path is kept in a variable because it is needed twice, for reading and for
                // the error message, and a second value() call would swallow another argument.
                const std::string path = value();
                auto text = BundleFileIO::Read(path, 1 << 20);
                if (!text) throw BundleError("cannot read " + path);
                // The seed's address goes along with the text, which is why SetSeed waits until
                // all arguments have been read.
                for (auto& f : ContentFault::ListFromJson(*text, &seed)) faults.push_back(f);
            } else return Usage();
        }
        if (root.empty()) return Usage();
        DevContentServer server(root);
        server.SetSeed(seed);
        server.SetFaults(faults);
        std::optional<DevCrashCollector> collector;
        // emplace returns the new collector, so it can be mounted in the same statement. Mounting
        // before Start means the crash-report path is there from the first request.
        if (!crashDir.empty()) collector.emplace(crashDir).Mount(server);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        // With port 0 the number is known only after Start, so the line below prints the returned
        // port rather than the one asked for.
        const int bound = server.Start(port);
        std::cout << "serving " << server.BaseUrl() << " from " << root << " (port " << bound << ", "
                  << faults.size() << " faults)" << std::endl;
        if (collector) std::cout << "crash reports at " << server.BaseUrl() << DevCrashCollector::kPath << std::endl;
        while (!g_Stop) ::usleep(100 * 1000);
        // Stopping explicitly here ends the service while the collector mounted on it still
        // exists; it is declared after the server and so is destroyed before it.
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "devserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
