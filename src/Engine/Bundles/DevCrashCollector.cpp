/*
 * Takes crash reports posted to a content server and keeps the complete ones for tests to read.
 * Mount registers a handler that shares ownership of the state, and State::Handle tests a pending
 * refusal, then the size, then the content. One mutex guards the lists and counters, and texts and
 * app ids grow together, so equal positions belong to the same request.
 */
#include "Engine/Bundles/DevCrashCollector.h"

#include <httplib.h>

#include <fstream>

#include "Engine/Bundles/DevContentServer.h"
#include "Engine/CrashReportFile.h"

namespace Engine::Bundles {

struct DevCrashCollector::State {
    std::optional<std::filesystem::path> folder;
    mutable std::mutex mutex;
    std::vector<std::string> reports;
    std::vector<std::string> appIds;
    size_t attempts = 0;
    int refusalStatus = 0;
    int refusalsLeft = 0;

    void Handle(const httplib::Request& req, httplib::Response& res) {
        // Held through parsing and the file write, so reports are taken one at a time and each
        // gets its own number.
        std::lock_guard lock(mutex);
        ++attempts;
        // Comes before any look at the body. After SetRefusal(503, 2), two requests get 503, valid
        // or not, and the third is judged normally.
        if (refusalsLeft > 0) {
            --refusalsLeft;
            res.status = refusalStatus;
            res.set_content("refused\n", "text/plain");
            return;
        }
        // A body of exactly 1048576 bytes still passes.
        if (req.body.size() > kMaxReportBytes) {
            res.status = 413;
            res.set_content("report too large\n", "text/plain");
            return;
        }
        auto parsed = ParseCrashReport(req.body);
        if (!parsed || !parsed->complete) {
            res.status = 400;
            res.set_content("not a complete crash report\n", "text/plain");
            return;
        }
        reports.push_back(req.body);
        // A missing header gives an empty text, which keeps both lists the same length.
        appIds.push_back(req.get_header_value("X-Crash-App-Id"));
        if (folder) {
            std::error_code ec;
            std::filesystem::create_directories(*folder, ec);
            // Numbered after the push, so the first file is 1. A new collector starts at 1 again
            // and replaces files of the same name.
            std::ofstream(*folder / (std::to_string(reports.size()) + kCrashReportExtension), std::ios::binary)
                << req.body;
        }
        res.status = 201;
        res.set_content("accepted\n", "text/plain");
    }
};

DevCrashCollector::DevCrashCollector(std::optional<std::filesystem::path> folder) : m_State(std::make_shared<State>()) {
    m_State->folder = std::move(folder);
}

DevCrashCollector::~DevCrashCollector() = default;

void DevCrashCollector::Mount(DevContentServer& server) {
    server.Http().Post(kPath, [state = m_State](const httplib::Request& req, httplib::Response& res) {
        state->Handle(req, res);
    });
}

std::vector<std::string> DevCrashCollector::Reports() const {
    std::lock_guard lock(m_State->mutex);
    return m_State->reports;
}

std::vector<std::string> DevCrashCollector::AppIds() const {
    std::lock_guard lock(m_State->mutex);
    return m_State->appIds;
}

size_t DevCrashCollector::Count() const {
    std::lock_guard lock(m_State->mutex);
    return m_State->reports.size();
}

size_t DevCrashCollector::Attempts() const {
    std::lock_guard lock(m_State->mutex);
    return m_State->attempts;
}

// Replaces what is left of an earlier refusal; a count of 0 ends it.
void DevCrashCollector::SetRefusal(int status, int count) {
    std::lock_guard lock(m_State->mutex);
    m_State->refusalStatus = status;
    m_State->refusalsLeft = count;
}

}  // namespace Engine::Bundles
