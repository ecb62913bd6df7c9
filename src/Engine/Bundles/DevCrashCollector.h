#pragma once
// The crash collector endpoint of the development content server: "POST /crash-reports" takes one crash report
// (the text of CrashReportFile.h) and answers 201 when it is a complete report, 400 when it is not, 413 when it is
// larger than 1 MiB, or a status set for tests (SetRefusal). Accepted reports are kept in memory and, with a
// folder, written there as "<n>.crash".
//
//   DevContentServer server(root);
//   DevCrashCollector collector;            // or DevCrashCollector(folder)
//   collector.Mount(server);                // before server.Start()
//   player setting crashCollectorUrl = server.BaseUrl() + DevCrashCollector::kPath
//
// Thread-safe: the server's threads add reports while tests read them.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Bundles {

class DevContentServer;

class DevCrashCollector {
public:
    static constexpr const char* kPath = "/crash-reports";
    static constexpr size_t kMaxReportBytes = 1 << 20;

    explicit DevCrashCollector(std::optional<std::filesystem::path> folder = std::nullopt);
    ~DevCrashCollector();
    DevCrashCollector(const DevCrashCollector&) = delete;
    DevCrashCollector& operator=(const DevCrashCollector&) = delete;

    // Adds the endpoint to the server (before it starts). The collector must outlive the server's serving.
    void Mount(DevContentServer& server);

    // The accepted reports' texts, in arrival order, and the app ids they came with ("X-Crash-App-Id").
    std::vector<std::string> Reports() const;
    std::vector<std::string> AppIds() const;
    size_t Count() const;
    // Requests that reached the endpoint, accepted or not.
    size_t Attempts() const;
    // Answers the next `count` requests with `status` instead of taking them (tests of failed uploads).
    void SetRefusal(int status, int count);

private:
    struct State;
    std::shared_ptr<State> m_State;
};

}  // namespace Engine::Bundles
