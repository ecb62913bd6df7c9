#pragma once
// A real HTTP (or HTTPS) server on 127.0.0.1 for tests, on a port the system picks.
//
//   ZKTest::LoopbackServer server;                       // listening once constructed
//   server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content("hi", "text/plain");
//   });
//   auto url = server.Url("/hello");                      // "http://127.0.0.1:<port>/hello"
//
// Handlers can be added at any time, also while requests are being served. Patterns are regular
// expressions matched against the whole path (as cpp-httplib does); the first match wins and a path
// without a handler answers 404. The server runs on its own thread and stops in the destructor.
//
// The HTTPS variant serves a self-signed certificate made for this server (subject alternative
// names IP 127.0.0.1 and DNS localhost); CertificateFile() is its PEM file, to trust it explicitly.
//
// Slow servers: a handler can call Stall(max) to hang until Release() is called, the server is
// destroyed, or `max` has passed, so tests never sleep for real and never block the shutdown.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace ZKTest {

class LoopbackServer {
public:
    enum class Scheme { Http, Https };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit LoopbackServer(Scheme scheme = Scheme::Http);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    LoopbackServer& Get(const std::string& pattern, Handler handler);  // also answers HEAD
    LoopbackServer& Post(const std::string& pattern, Handler handler);
    LoopbackServer& Put(const std::string& pattern, Handler handler);
    LoopbackServer& Delete(const std::string& pattern, Handler handler);
    LoopbackServer& Handle(const std::string& method, const std::string& pattern, Handler handler);

    int Port() const { return m_Port; }
    // "http://127.0.0.1:<port>" (or "https://...").
    std::string BaseUrl() const;
    // BaseUrl() followed by `path` ("/x").
    std::string Url(const std::string& path) const { return BaseUrl() + path; }
    // The PEM certificate of an HTTPS server; empty for plain HTTP.
    const std::filesystem::path& CertificateFile() const { return m_CertificateFile; }

    // Number of requests that reached a handler (or the 404 answer) so far.
    int RequestCount() const { return m_RequestCount.load(); }

    // For handlers: waits until Release(), the server's shutdown, or `max`. True when released.
    bool Stall(std::chrono::milliseconds max = std::chrono::seconds(10));
    // Lets every current and later Stall() return at once.
    void Release();

    // Stops serving (also done by the destructor).
    void Stop();

    // A port on 127.0.0.1 where nothing listens (bound and closed again): for "connection refused".
    static int UnusedPort();

    // The underlying server, for settings not covered here (set before requests arrive).
    httplib::Server& Raw() { return *m_Server; }

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    void Dispatch(const httplib::Request& request, httplib::Response& response);

    Scheme m_Scheme;
    std::optional<TempDir> m_Dir;  // holds the certificate of an HTTPS server
    std::filesystem::path m_CertificateFile;
    std::unique_ptr<httplib::Server> m_Server;
    int m_Port = 0;
    std::thread m_Thread;

    mutable std::mutex m_RoutesMutex;
    std::vector<Route> m_Routes;
    std::atomic<int> m_RequestCount{0};

    std::mutex m_StallMutex;
    std::condition_variable m_StallChanged;
    bool m_Released = false;
};

}  // namespace ZKTest
