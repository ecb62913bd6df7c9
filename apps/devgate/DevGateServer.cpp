/*
 * Answers update checks over loopback HTTP, normally or with a scripted fault. Start routes
 * requests for any path into Impl::Handle, which takes a waiting fault, copies the policy and
 * records the request in one locked step, then builds the reply with the lock released. Answer
 * depends only on the policy and body it is given, so Handle can alter its result to play a fault.
 * One mutex guards the policy, fault queue, request list and stop flag, and Stop wakes delayed
 * handlers before it shuts the server down.
 */
#include "devgate/DevGateServer.h"

#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Engine/LoopbackServer.h"

namespace DevGate {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Turns three bytes into four 6-bit table indexes and pads the tail with '='. For "M" (0x4D) the
// loop does not run, v is 0x4D0000, the indexes are 19 and 16, and the result is "TQ==".
std::string Base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

std::string UtcNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    char out[48];
    // strftime has no field for fractions of a second, so the milliseconds are appended here,
    // padded to three digits: 7 gives ".007Z".
    std::snprintf(out, sizeof out, "%s.%03dZ", buffer, static_cast<int>(ms));
    return out;
}

// The first differing part decides, and parts compare as numbers, so 1.0.10 ranks above 1.0.9.
// Both vectors need three parts, which ParseVersion ensures for what it returns.
int Compare(const std::vector<long long>& a, const std::vector<long long>& b) {
    for (size_t i = 0; i < 3; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

}  // namespace

struct DevGateServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::filesystem::path logFile;
    std::ofstream log;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    GatePolicy policy;
    std::deque<GateFault> faults;
    std::vector<json> requests;

    // Waits on the condition variable so that Stop can cut a scripted delay short; if stopping is
    // already set it returns at once. It locks the mutex itself, so the caller must not hold it.
    void Sleep(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }

    void Handle(const httplib::Request& req, httplib::Response& res);
};

std::optional<ordered_json> DevGateServer::Answer(const GatePolicy& policy, const std::string& body) {
    json request = json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return std::nullopt;
    auto text = [&](const char* name) -> std::optional<std::string> {
        auto it = request.find(name);
        if (it == request.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto version = text("version"), pkgVersion = text("pkg_version");
    if (!version || !pkgVersion) return std::nullopt;
    const std::string deviceId = text("device_id").value_or("");

    const auto latest = *ParseVersion(policy.latestVersion);
    const auto lowestApp = *ParseVersion(policy.lowestAppVersion);
    const auto client = ParseVersion(*version);
    const auto app = ParseVersion(*pkgVersion);
    int updateType = 0;
    std::string target = policy.latestVersion;
    // The app check comes first: with a lowest app version of 1.2.0, app 1.1.9 gets type 1 even if
    // its resources are current. Otherwise client 1.0.4 against latest 1.0.5 gets staleUpdateType,
    // as does a client version that does not parse. An unparsable app version skips the first
    // branch.
    if (app && Compare(*app, lowestApp) < 0) {
        updateType = 1;
    } else if (!client || Compare(*client, latest) < 0) {
        updateType = policy.staleUpdateType;
    } else {
        target = *version;  // current (or ahead): nothing to fetch
    }
    ordered_json answer;
    answer["isWhiteDevice"] = std::find(policy.whiteDeviceIds.begin(), policy.whiteDeviceIds.end(), deviceId) !=
                              policy.whiteDeviceIds.end();
    answer["UpdateType"] = updateType;
    answer["target"] = target;
    answer["preDownload"] = policy.preDownloadVersion;
    if (policy.country) answer["country"] = *policy.country;
    answer["is_audit"] = policy.isAudit;
    return answer;
}

void DevGateServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
    const bool isCheck = req.method == "POST" && req.path == "/auth/checkupdate";
    std::optional<GateFault> fault;
    GatePolicy current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!faults.empty() && isCheck) {
            // A fault stays in front until its count runs out: count 2 drops to 1 on the first
            // check and is popped by the second. Requests to other paths use up no faults.
            fault = faults.front();
            if (--faults.front().count <= 0) faults.pop_front();
        }
        // With its own copy, a request keeps the policy it arrived under even if SetPolicy runs
        // during its delay.
        current = policy;
        json entry;
        entry["time"] = UtcNow();
        entry["method"] = req.method;
        entry["path"] = req.path;
        json headers = json::object();
        for (const auto& [name, value] : req.headers) {
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
            // A header may repeat but a JSON member holds one value, so "a" and then "b" are
            // joined as "a, b".
            if (headers.contains(name))
                headers[name] = headers[name].get<std::string>() + ", " + value;
            else
                headers[name] = value;
        }
        entry["headers"] = headers;
        entry["body"] = req.body;
        entry["bodyBase64"] = Base64(req.body);
        entry["fault"] = fault ? json(GateFault::KindName(fault->kind)) : json(nullptr);
        requests.push_back(entry);
        if (log.is_open()) {
            // By default dump throws on invalid UTF-8; the replace handler substitutes a marker
            // character instead, and bodyBase64 still carries the exact bytes.
            log << entry.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
            log.flush();
        }
    }
    if (!isCheck) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    // A delay goes on to the normal answer below, while status, reset and notJson return early.
    // The wait must stay outside the locked block above, since Sleep takes the same mutex.
    if (fault && fault->kind == GateFault::Kind::Delay) Sleep(fault->delayMs);
    if (fault && fault->kind == GateFault::Kind::Status) {
        res.status = fault->status;
        res.set_content(fault->body, "text/plain");
        return;
    }
    if (fault && fault->kind == GateFault::Kind::Reset) {
        Engine::LoopbackServer::AbortConnection(req.local_port, req.remote_port);
        res.status = 500;
        return;
    }
    if (fault && fault->kind == GateFault::Kind::NotJson) {
        res.set_content("<html><body>gateway says hello</body></html>", "text/html");
        return;
    }
    auto answer = Answer(current, req.body);
    // The fault was already taken from the queue, so a badTarget fault met by a malformed body
    // shows only as this 400.
    if (!answer) {
        res.status = 400;
        res.set_content(R"({"error":"the request is not a check-update object"})", "application/json");
        return;
    }
    if (fault && fault->kind == GateFault::Kind::BadTarget) (*answer)["target"] = "1.0";
    if (fault && fault->kind == GateFault::Kind::UnknownUpdateType) (*answer)["UpdateType"] = 7;
    res.set_content(answer->dump(), "application/json;charset=utf-8");
}

DevGateServer::DevGateServer(GatePolicy policy, std::filesystem::path logFile) : m_Impl(std::make_shared<Impl>()) {
    m_Impl->policy = std::move(policy);
    m_Impl->logFile = std::move(logFile);
}

DevGateServer::~DevGateServer() { Stop(); }

int DevGateServer::Start(int port) {
    Impl& s = *m_Impl;
    if (s.thread.joinable()) return s.port;
    if (!s.logFile.empty()) {
        s.log.open(s.logFile, std::ios::app | std::ios::binary);
        if (!s.log) throw std::runtime_error("cannot open the request log " + s.logFile.string());
    }
    // A delayed request holds its worker for the whole wait; with eight workers, other checks can
    // still be answered meanwhile.
    s.server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    // One request per connection: libcurl replays a request whose reused connection dies before the answer,
    // which would let one try meet two scripted faults.
    s.server.set_keep_alive_max_count(1);
    // A shared_ptr captured here would make Impl, which owns the server and its handlers, keep
    // itself alive. The plain pointer stays valid because the destructor calls Stop before
    // releasing Impl.
    auto handler = [impl = m_Impl.get()](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); };
    s.server.Get(".*", handler);
    s.server.Post(".*", handler);
    s.server.Put(".*", handler);
    s.server.Delete(".*", handler);
    s.port = Engine::LoopbackServer::Listen(s.server, port, s.thread);
    if (s.port < 0) throw std::runtime_error(port == 0 ? "cannot bind 127.0.0.1" : "cannot bind 127.0.0.1:" + std::to_string(port));
    return s.port;
}

void DevGateServer::Stop() {
    Impl& s = *m_Impl;
    {
        // Setting the flag under the mutex ensures that a handler about to wait either sees it or
        // is already waiting when notify_all runs.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    Engine::LoopbackServer::Stop(s.server, s.thread);
}

int DevGateServer::Port() const { return m_Impl->port; }
std::string DevGateServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Impl->port); }

void DevGateServer::SetPolicy(GatePolicy policy) {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->policy = std::move(policy);
}

void DevGateServer::AddFault(GateFault fault) {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->faults.push_back(std::move(fault));
}

void DevGateServer::SetFaults(std::vector<GateFault> faults) {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->faults.assign(faults.begin(), faults.end());
}

int DevGateServer::PendingFaults() const {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    int n = 0;
    // Sums what is left of each count, not the queue entries: faults with counts 2 and 3 give 5,
    // then 4 after one check.
    for (const auto& f : m_Impl->faults) n += f.count;
    return n;
}

std::vector<json> DevGateServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->requests;
}

size_t DevGateServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->requests.size();
}

std::vector<json> DevGateServer::ReadLog(const std::filesystem::path& logFile) {
    std::vector<json> out;
    std::ifstream in(logFile, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        json entry = json::parse(line, nullptr, false);
        if (!entry.is_discarded() && entry.is_object()) out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace DevGate
