/*
 * Answers GET requests with files from one folder and spoils chosen answers on purpose. A request
 * goes through Handle: its path is checked, Count records it and merges the matching faults into
 * one Plan, and a content provider then streams the file in chunks while acting on that plan. The
 * fault list, counters, random generator and stop flag are shared by the server's threads under
 * one mutex. Start must come first, since it resolves the root that file paths are checked
 * against.
 */
#include "Engine/Bundles/DevContentServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/PathGlob.h"
#include "Engine/LoopbackServer.h"

namespace Engine::Bundles {

using nlohmann::json;

namespace {

// A missing key gives the fallback, but a present one must be a JSON integer: 5 passes, while 5.0,
// "5" and null throw.
int64_t IntField(const json& j, const char* key, int64_t fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number_integer()) throw BundleError(std::string("fault field \"") + key + "\" is not a whole number");
    return it->get<int64_t>();
}

ContentFault FaultFromJson(const json& j) {
    if (!j.is_object()) throw BundleError("a fault is not a JSON object");
    static const std::set<std::string> known{"files",         "rate",     "first",      "status",       "resetAfter",
                                             "truncateAfter", "delayMs",  "pauseAfter", "corruptOffset"};
    // Unknown keys throw, so a misspelt field such as "delayMS" is reported instead of leaving a
    // fault that silently does nothing.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key())) throw BundleError("unknown fault field \"" + it.key() + "\"");
    ContentFault f;
    if (auto it = j.find("files"); it != j.end()) {
        if (!it->is_string()) throw BundleError("fault field \"files\" is not a text");
        f.files = it->get<std::string>();
    }
    if (auto it = j.find("rate"); it != j.end()) {
        if (!it->is_number()) throw BundleError("fault field \"rate\" is not a number");
        f.rate = it->get<double>();
        // Both ends are allowed: in Count, 0 never lets the fault apply and 1 applies it without a
        // draw.
        if (!(f.rate >= 0.0 && f.rate <= 1.0)) throw BundleError("fault field \"rate\" is not between 0 and 1");
    }
    f.first = IntField(j, "first", -1);
    f.status = static_cast<int>(IntField(j, "status", 0));
    if (f.status != 0 && (f.status < 100 || f.status > 599)) throw BundleError("fault field \"status\" is not an HTTP status");
    f.resetAfter = IntField(j, "resetAfter", -1);
    f.truncateAfter = IntField(j, "truncateAfter", -1);
    f.delayMs = static_cast<int>(IntField(j, "delayMs", 0));
    f.pauseAfter = IntField(j, "pauseAfter", 0);
    f.corruptOffset = IntField(j, "corruptOffset", -1);
    if (f.delayMs < 0 || f.pauseAfter < 0) throw BundleError("fault fields \"delayMs\" and \"pauseAfter\" cannot be negative");
    return f;
}

// Turns the JSON library's exceptions into BundleError, so callers have one type to catch.
json ParseJson(const std::string& text) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        throw BundleError(std::string("fault description is not valid JSON: ") + e.what());
    }
}

}  // namespace

ContentFault ContentFault::FromJson(const std::string& jsonText) { return FaultFromJson(ParseJson(jsonText)); }

std::vector<ContentFault> ContentFault::ListFromJson(const std::string& jsonText, uint64_t* seed) {
    json doc = ParseJson(jsonText);
    // Points into `doc` to avoid a copy, so `doc` must stay alive until the loop is over.
    const json* list = &doc;
    if (doc.is_object()) {
        // The seed is checked only when the caller wants it, and without a "seed" key *seed keeps
        // its value. It is written before the faults are read, so it may have changed even when a
        // bad fault throws.
        if (auto it = doc.find("seed"); it != doc.end() && seed) {
            if (!it->is_number_unsigned()) throw BundleError("fault description field \"seed\" is not a whole number");
            *seed = it->get<uint64_t>();
        }
        auto it = doc.find("faults");
        if (it == doc.end()) throw BundleError("fault description has no \"faults\" list");
        list = &*it;
    }
    if (!list->is_array()) throw BundleError("fault description is not a list of faults");
    std::vector<ContentFault> out;
    for (const auto& f : *list) out.push_back(FaultFromJson(f));
    return out;
}

struct DevContentServer::Impl {
    std::filesystem::path root;
    std::filesystem::path canonicalRoot;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // Guards the stop flag, the faults with their counts, the random generator and the request
    // counters below.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<ContentFault> faults;
    // Keyed by the fault's position in `faults` and the file name, so each fault counts each file
    // separately. The position is only meaningful for the current list.
    std::map<std::pair<size_t, std::string>, int64_t> faultCounts;
    // Starts from a fixed seed, so the sequence of draws repeats from run to run; which request
    // gets which draw depends on arrival order.
    std::mt19937_64 random{1};
    std::map<std::string, uint64_t> requestCounts;
    uint64_t totalRequests = 0;
    uint64_t rangeRequests = 0;
    // Client address and port, so many requests over one kept-alive connection leave one entry.
    std::set<std::pair<std::string, int>> connections;

    // Waits `ms` milliseconds, or less when the server stops.
    void Sleep(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        // The wait releases the mutex, so other requests go on being counted. The predicate is
        // tested first, so a delay that begins after Stop ends at once.
        wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }

    // The combined effect of the faults on one request. It is a copy, so changing the faults does
    // not alter an answer already under way; -1 switches a byte position off, 0 the status and the
    // delay.
    struct Plan {
        int status = 0;
        int64_t resetAfter = -1, truncateAfter = -1, corruptOffset = -1;
        int delayMs = 0;
        int64_t pauseAfter = 0;
    };

    Plan Count(const std::string& fileName, const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(mutex);
        ++requestCounts[fileName];
        ++totalRequests;
        if (req.has_header("Range")) ++rangeRequests;
        connections.emplace(req.remote_addr, req.remote_port);
        Plan plan;
        for (size_t i = 0; i < faults.size(); ++i) {
            const ContentFault& f = faults[i];
            if (!PathGlob::Match(f.files, fileName)) continue;
            // Counted before the limit and the draw, so a request spared by chance still uses up
            // `first`. With first 2 and rate 0.5, requests 1 and 2 of a file are drawn for and
            // request 3 passes untouched.
            const int64_t n = ++faultCounts[{i, fileName}];
            if (f.first >= 0 && n > f.first) continue;
            if (f.rate < 1.0 && std::uniform_real_distribution<double>(0.0, 1.0)(random) >= f.rate) continue;
            // Later faults win field by field, and a field left at its default keeps what an
            // earlier fault set: a status 503 fault followed by a delay fault gives a delayed 503.
            if (f.status) plan.status = f.status;
            if (f.resetAfter >= 0) plan.resetAfter = f.resetAfter;
            if (f.truncateAfter >= 0) plan.truncateAfter = f.truncateAfter;
            if (f.corruptOffset >= 0) plan.corruptOffset = f.corruptOffset;
            // The delay and its place travel together, so a later delay never takes over the
            // position of an earlier one.
            if (f.delayMs > 0) {
                plan.delayMs = f.delayMs;
                plan.pauseAfter = f.pauseAfter;
            }
        }
        return plan;
    }

    void Handle(const httplib::Request& req, httplib::Response& res);
};

namespace {
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};
}  // namespace

// Refused paths return before Count and so are not counted, while requests ending in 404 are. For
// a file, this only installs the provider; the body is produced after it returns.
void DevContentServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    bool bad = path.empty() || path.front() != '/' || path.find("..") != std::string::npos ||
               path.find('\\') != std::string::npos;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) bad = true;
    if (bad) {
        res.status = 400;
        res.set_content("bad path\n", "text/plain");
        return;
    }
    // The leading '/' checked above guarantees that rfind finds something; a path ending in '/'
    // gives an empty name.
    const std::string fileName = path.substr(path.rfind('/') + 1);
    const Plan plan = Count(fileName, req);
    if (plan.delayMs > 0 && plan.pauseAfter == 0) Sleep(plan.delayMs);
    // Decided before the disk is looked at, so a status fault also works for a file that does not
    // exist.
    if (plan.status) {
        res.status = plan.status;
        res.set_content("injected fault\n", "text/plain");
        return;
    }
    std::error_code ec;
    // The leading '/' is dropped because joining an absolute path would replace the root. Symbolic
    // links are resolved here, so the comparison below sees where the file really lies.
    const auto full = std::filesystem::weakly_canonical(root / path.substr(1), ec);
    // With the root /srv/a, /srv/a/x/f gives "x/f", while a link leading to /srv/b/f gives
    // "../b/f" and is answered with 404.
    const auto rel = full.lexically_relative(canonicalRoot);
    if (ec || rel.empty() || *rel.begin() == ".." || !std::filesystem::is_regular_file(full, ec)) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    // Shared with the provider, so the descriptor stays open while the body is sent and closes
    // with the last reference.
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The size is taken from the open descriptor, so it belongs to the file being read even if the
    // path is replaced meanwhile.
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    // Counts the body bytes of this answer, not the file position: for a range starting at 1000 it
    // still begins at 0. The pause, reset and truncate limits are measured against it.
    auto sent = std::make_shared<int64_t>(0);
    auto paused = std::make_shared<bool>(false);
    const int localPort = req.local_port, remotePort = req.remote_port;
    res.set_content_provider(
        static_cast<size_t>(st.st_size), "application/octet-stream",
        [this, file, sent, paused, plan, localPort, remotePort](size_t offset, size_t length, httplib::DataSink& sink) {
            // Tested before the reset and the truncation, so with equal limits the connection
            // stalls first and breaks afterwards. `paused` makes the delay happen once per answer.
            if (plan.delayMs > 0 && plan.pauseAfter > 0 && !*paused && *sent >= plan.pauseAfter) {
                *paused = true;
                Sleep(plan.delayMs);
            }
            if (plan.resetAfter >= 0 && *sent >= plan.resetAfter) {
                Engine::LoopbackServer::AbortConnection(localPort, remotePort);
                return false;
            }
            if (plan.truncateAfter >= 0 && *sent >= plan.truncateAfter) return false;
            // The chunk is cut to end exactly at the nearest limit ahead. With resetAfter 100000
            // and nothing sent, it shrinks from 262144 to 100000 bytes, and the next call resets
            // the connection.
            size_t chunk = std::min<size_t>(length, 256 * 1024);
            for (int64_t limit : {plan.resetAfter, plan.truncateAfter,
                                  (plan.delayMs > 0 && !*paused) ? plan.pauseAfter : int64_t(-1)})
                if (limit > *sent) chunk = std::min<size_t>(chunk, static_cast<size_t>(limit - *sent));
            std::string buffer(chunk, '\0');
            const ssize_t n = ::pread(file->fd, buffer.data(), chunk, static_cast<off_t>(offset));
            // A read error or a file that has shrunk ends the answer early.
            if (n <= 0) return false;
            buffer.resize(static_cast<size_t>(n));
            // Compared with file offsets, so a range request gets the bad byte only when its range
            // covers it. The XOR with a nonzero value always changes the byte, and only in the
            // buffer, not on disk.
            if (plan.corruptOffset >= 0 && static_cast<uint64_t>(plan.corruptOffset) >= offset &&
                static_cast<uint64_t>(plan.corruptOffset) < offset + buffer.size())
                buffer[plan.corruptOffset - offset] = static_cast<char>(buffer[plan.corruptOffset - offset] ^ 0x5a);
            *sent += n;
            return sink.write(buffer.data(), buffer.size());
        });
}

DevContentServer::DevContentServer(std::filesystem::path root) : m_Impl(std::make_shared<Impl>()) {
    m_Impl->root = std::move(root);
}

DevContentServer::~DevContentServer() { Stop(); }

int DevContentServer::Start(int port) {
    Impl& s = *m_Impl;
    // A second call while serving returns the current port and ignores the argument.
    if (s.thread.joinable()) return s.port;
    std::error_code ec;
    s.canonicalRoot = std::filesystem::canonical(s.root, ec);
    if (ec) throw BundleError("content root " + s.root.string() + " does not exist");
    // A kept-alive connection holds a pool thread, and so does an answer sleeping in a fault, so
    // the pool size bounds how many clients are served at once.
    s.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    s.server.set_keep_alive_max_count(100000);
    // An idle connection gives its thread back after two seconds.
    s.server.set_keep_alive_timeout(2);
    s.server.set_tcp_nodelay(true);
    // A plain pointer, because the server is itself a member of Impl; a shared one would form a
    // cycle and Impl would never be freed.
    s.server.Get(R"(/.*)", [impl = m_Impl.get()](const httplib::Request& req, httplib::Response& res) {
        impl->Handle(req, res);
    });
    s.port = Engine::LoopbackServer::Listen(s.server, port, s.thread);
    if (s.port < 0) throw BundleError(port == 0 ? "cannot bind 127.0.0.1" : "cannot bind 127.0.0.1:" + std::to_string(port));
    return s.port;
}

void DevContentServer::Stop() {
    Impl& s = *m_Impl;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Set under the mutex so that a Sleep between testing the flag and starting to wait cannot
        // miss the notification.
        s.stopping = true;
    }
    s.wake.notify_all();
    Engine::LoopbackServer::Stop(s.server, s.thread);
}

httplib::Server& DevContentServer::Http() { return m_Impl->server; }

int DevContentServer::Port() const { return m_Impl->port; }
// Meaningful only after Start, since the port is 0 until then.
std::string DevContentServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Impl->port); }

void DevContentServer::AddFault(const ContentFault& fault) {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Appending keeps the positions of the earlier faults, so their counts stay valid.
    m_Impl->faults.push_back(fault);
}

void DevContentServer::SetFaults(std::vector<ContentFault> faults) {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->faults = std::move(faults);
    // The counts refer to positions in the old list, so they are dropped and each `first` starts
    // over.
    m_Impl->faultCounts.clear();
}

void DevContentServer::ClearFaults() { SetFaults({}); }

// Restarts the sequence of draws but leaves the fault counts as they are.
void DevContentServer::SetSeed(uint64_t seed) {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->random.seed(seed);
}

uint64_t DevContentServer::RequestCount(const std::string& fileName) const {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Uses find, so asking about an unseen file gives 0 without adding an entry.
    auto it = m_Impl->requestCounts.find(fileName);
    return it == m_Impl->requestCounts.end() ? 0 : it->second;
}

uint64_t DevContentServer::TotalRequests() const {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->totalRequests;
}

uint64_t DevContentServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->connections.size();
}

}  // namespace Engine::Bundles

namespace Engine::Bundles {
// Counts requests carrying a Range header, whatever the answer turned out to be.
uint64_t DevContentServer::RangeRequestCount() const {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->rangeRequests;
}
}  // namespace Engine::Bundles
