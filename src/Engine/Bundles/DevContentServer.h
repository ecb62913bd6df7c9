#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace Engine::Bundles {

// A fault the development content server injects into answers. A request whose file name (the last
// component of its path) matches `files` counts towards the fault; the fault applies to the first `first`
// counted requests of each file (-1: all of them), each with probability `rate`. Several faults may apply
// to one request.
struct ContentFault {
    std::string files = "*";     // glob on the file name: '*' any run of characters, '?' one character
    double rate = 1.0;           // 0..1, drawn from the server's seeded generator
    int64_t first = -1;
    int status = 0;              // answer with this status code and no file data
    int64_t resetAfter = -1;     // send this many body bytes, then reset the connection (RST)
    int64_t truncateAfter = -1;  // announce the full Content-Length, send this many body bytes, then close
    int delayMs = 0;             // wait this long (before answering, or after `pauseAfter` body bytes)
    int64_t pauseAfter = 0;      // where the delay happens: body bytes sent before it
    int64_t corruptOffset = -1;  // flip the byte at this offset of the file

    // Reads a JSON object with the fields above. Throws BundleError on a bad field.
    static ContentFault FromJson(const std::string& jsonText);
    // Reads a JSON list of faults, or an object {"faults": [...], "seed": n}. Throws BundleError.
    static std::vector<ContentFault> ListFromJson(const std::string& jsonText, uint64_t* seed = nullptr);
};

// Serves a content-network tree (the folder holding "Bundles/<platform>/<package>/<file>") over HTTP on
// 127.0.0.1, with keep-alive, Range requests and Content-Length, and with fault injection for tests.
// Paths with "..", a backslash or control characters are refused; only regular files inside the root are
// served. Thread-safe: faults can be changed while it serves.
class DevContentServer {
public:
    explicit DevContentServer(std::filesystem::path root);
    ~DevContentServer();
    DevContentServer(const DevContentServer&) = delete;
    DevContentServer& operator=(const DevContentServer&) = delete;

    // Binds 127.0.0.1 on `port` (0: any free port) and serves on a thread of its own; answers the port.
    // Throws BundleError when the port cannot be bound.
    int Start(int port = 0);
    // Stops serving; waits for the answers in progress (injected delays end at once).
    void Stop();

    int Port() const;
    std::string BaseUrl() const;  // "http://127.0.0.1:<port>"

    void AddFault(const ContentFault& fault);
    void SetFaults(std::vector<ContentFault> faults);
    void ClearFaults();
    void SetSeed(uint64_t seed);

    // The HTTP server, for further endpoints (DevCrashCollector::Mount); add them before Start.
    httplib::Server& Http();

    // Requests seen for a file name, and distinct client connections seen, since the start.
    uint64_t RequestCount(const std::string& fileName) const;
    uint64_t TotalRequests() const;
    uint64_t ConnectionCount() const;
    // Requests that asked for a byte range.
    uint64_t RangeRequestCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_Impl;
};

}  // namespace Engine::Bundles
