// devgate: the development gate server on 127.0.0.1.
//   devgate [--policy FILE] [--port N] [--log FILE] [--faults FILE] [--fault JSON]...
// Prints "serving http://127.0.0.1:<port>" once it listens; stops on SIGINT or SIGTERM.
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "devgate/DevGateServer.h"

using namespace DevGate;

namespace {
// The handler does no more than set this flag, because little else is allowed inside a signal
// handler; main polls it and does the actual stopping.
volatile std::sig_atomic_t g_Stop = 0;
void OnSignal(int) { g_Stop = 1; }

int Usage() {
    std::cerr << "usage: devgate [--policy FILE] [--port N] [--log FILE] [--faults FILE] [--fault JSON]...\n"
                 "  policy: {\"latestVersion\", \"lowestAppVersion\", \"staleUpdateType\", \"preDownloadVersion\",\n"
                 "           \"country\", \"isAudit\", \"whiteDeviceIds\"}\n"
                 "  fault:  {\"kind\": status|delay|reset|notJson|badTarget|unknownUpdateType,\n"
                 "           \"status\", \"body\", \"delayMs\", \"count\"}\n";
    return 2;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

int main(int argc, char** argv) {
    GatePolicy policy;
    std::string logFile;
    int port = 0;
    std::vector<GateFault> faults;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Moves i on to the value it returns, so each branch must call it exactly once. For
            // "--port 8080" at i = 1 it returns argv[2] and leaves i at 2, and the loop then goes
            // on with 3.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--policy") policy = GatePolicy::FromJson(ReadWhole(value()));
            else if (arg == "--port") port = std::stoi(value());
            else if (arg == "--log") logFile = value();
            else if (arg == "--fault") faults.push_back(GateFault::FromJson(value()));
            else if (arg == "--faults") for (auto& f : GateFault::ListFromJson(ReadWhole(value()))) faults.push_back(f);
            else return Usage();
        }
        if (port < 0 || port > 65535) return Usage();
        DevGateServer server(policy, logFile);
        // Queued before Start, so the very first check already meets the script.
        server.SetFaults(faults);
        // The handlers are in place before the "serving" line appears, so a script that waits for
        // that line can send its signal at once.
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        server.Start(port);
        // std::endl flushes, so a reader on a pipe sees the line immediately. The number shown
        // counts list entries: a fault with count 3 adds one.
        std::cout << "serving " << server.BaseUrl() << " (latest " << policy.latestVersion << ", " << faults.size()
                  << " faults)" << std::endl;
        while (!g_Stop) ::usleep(100 * 1000);
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "devgate: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
