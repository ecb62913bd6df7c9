#pragma once
// The development gate: answers POST /auth/checkupdate on 127.0.0.1 as the real gate does, from a GatePolicy,
// knowing the client's versions (a client on the latest version gets "no update", so a launch never loops).
// Every request is logged as one JSON line (time, method, path, headers, the raw body as text and as Base64,
// the fault played) to a file when one is given, and kept in memory. Scripted faults are played one per request.
//
// Threads: it serves on threads of its own; every public operation is thread-safe. Stop (or the destructor)
// waits for answers in progress; scripted delays end at once then. Failures to bind or to open the log throw
// std::runtime_error.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devgate/GateFault.h"
#include "devgate/GatePolicy.h"

namespace DevGate {

class DevGateServer {
public:
    explicit DevGateServer(GatePolicy policy, std::filesystem::path logFile = {});
    ~DevGateServer();
    DevGateServer(const DevGateServer&) = delete;
    DevGateServer& operator=(const DevGateServer&) = delete;

    // Binds 127.0.0.1 on `port` (0: a free port) and serves; answers the port.
    int Start(int port = 0);
    void Stop();
    int Port() const;
    std::string BaseUrl() const;  // "http://127.0.0.1:<port>"

    void SetPolicy(GatePolicy policy);
    void AddFault(GateFault fault);
    void SetFaults(std::vector<GateFault> faults);
    // Requests the queued faults still wait for.
    int PendingFaults() const;

    // The log entries so far, oldest first (the same objects as the lines of the log file).
    std::vector<nlohmann::json> Requests() const;
    size_t RequestCount() const;

    // The answer the policy gives to a check-update request body; nullopt when the body is not a JSON object
    // with text members "version" and "pkg_version".
    static std::optional<nlohmann::ordered_json> Answer(const GatePolicy& policy, const std::string& body);
    // The entries of a log file (one JSON object a line); lines that are not JSON are skipped.
    static std::vector<nlohmann::json> ReadLog(const std::filesystem::path& logFile);

private:
    struct Impl;
    std::shared_ptr<Impl> m_Impl;
};

}  // namespace DevGate
