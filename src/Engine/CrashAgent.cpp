#include "Engine/CrashAgent.h"

#include <execinfo.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <typeinfo>

#include <cxxabi.h>

#include "Engine/Application.h"
#include "Engine/CrashReportFile.h"
#include "Engine/CrashReportFolder.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/Task.h"
#include "Engine/WebRequest.h"
#include "Engine/WebRequestService.h"

namespace Engine {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kIdentityCapacity = kMaxCrashIdentityBytes;
constexpr int kMaxFrames = 64;
// How long a thread that faults while another one writes the report waits for it before ending the process.
constexpr int64_t kReportWaitNs = 5'000'000'000;

// The uploads of one player: reports waiting their turn, the one sent, and every name of both (under g_Mutex).
struct UploadRun {
    const Player* player = nullptr;
    uint64_t generation = 0;
    std::string folder;
    std::string url;
    std::deque<CrashReportEntry> queue;
    bool sending = false;
    std::set<std::string> names;  // queued or sent, not yet answered
};

// State the setters keep (under g_Mutex).
std::mutex g_Mutex;
CrashIdentity g_Identity;
int64_t g_DelayMs = 0;
bool g_Initialised = false;
UploadRun g_Run;

// State the handlers read: ready-made, fixed-size, switched atomically.
char g_Folder[4096] = {0};
char g_IdentityText[2][kIdentityCapacity];
size_t g_IdentityLength[2] = {0, 0};
std::atomic<int> g_ActiveIdentity{0};
std::atomic<bool> g_Reported{false};      // a thread took the report
std::atomic<bool> g_ReportDone{false};    // ... and has finished writing it
std::atomic<pid_t> g_ReportThread{0};     // the thread that took it
std::atomic<bool> g_Debug{false};
bool g_Enabled = false;
std::terminate_handler g_PreviousTerminate = nullptr;

int64_t NowNs(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// When this process began (near enough: when its libraries were set up), to tell its own unfinished reports from
// those of an earlier process that had the same id.
const int64_t g_ProcessStartNs = NowNs(CLOCK_REALTIME);

std::string Quoted(std::string_view outside) {
    // Appended, not joined with `"\"" + ...`: GCC 12 at -O3 takes that join for an overlapping copy (-Wrestrict).
    std::string quoted = "\"";
    quoted += QuoteOutside(outside);
    quoted += '"';
    return quoted;
}

void DebugLog(const std::string& text) {
    if (g_Debug.load()) Debug::Log("CrashAgent: " + text);
}

// Rebuilds the identity text into the inactive buffer and makes it the active one (g_Mutex held).
void PublishIdentity() {
    std::string text = FormatIdentity(g_Identity);
    if (text.size() > kIdentityCapacity) {
        // Cuts after the last line break that fits, so the text ends with a whole line: with that
        // break at index 32700, 32701 bytes remain. Text without a break in range becomes empty.
        size_t cut = text.rfind('\n', kIdentityCapacity - 1);
        text.resize(cut == std::string::npos ? 0 : cut + 1);
    }
    // The buffer active now is left untouched; the index switches only once the new text and its
    // length are both in place, so a crash halfway through still finds the previous identity.
    const int next = 1 - g_ActiveIdentity.load();
    std::memcpy(g_IdentityText[next], text.data(), text.size());
    g_IdentityLength[next] = text.size();
    g_ActiveIdentity.store(next);
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// The first thread to fault takes the report (true); a later one, or the same one faulting again, does not.
bool TakeReport() {
    if (g_Reported.exchange(true)) return false;
    g_ReportThread.store(::gettid());
    return true;
}

void WriteNow(const char* kind, const char* reason) {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    const int active = g_ActiveIdentity.load();
    WriteCrashReport(g_Folder, kind, reason, g_IdentityText[active], g_IdentityLength[active], frames, count);
    g_ReportDone.store(true);
}

// A thread that faults while another one writes the report lets it finish (for a bounded time) before the
// process ends. Async-signal-safe: clock_gettime and nanosleep only. The writing thread itself faulting again
// does not wait for itself.
void WaitForReport() {
    if (!g_Reported.load() || g_ReportThread.load() == ::gettid()) return;
    const int64_t start = NowNs(CLOCK_MONOTONIC);
    while (!g_ReportDone.load() && NowNs(CLOCK_MONOTONIC) - start < kReportWaitNs) {
        timespec nap{0, 5'000'000};
        ::nanosleep(&nap, nullptr);
    }
}

void OnSignal(int sig, siginfo_t*, void*) {
    if (TakeReport())
        WriteNow("signal", SignalName(sig));
    else
        WaitForReport();
    // Ends the process the way the signal would have: default action, then the signal again (it is delivered
    // once this handler returns; a fault simply happens again).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

std::string Demangle(const char* name) {
    int status = 0;
    // The returned buffer is allocated with malloc and belongs to the caller, hence the free
    // below. When demangling fails, the raw name is used.
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : name;
    std::free(d);
    return out;
}

void OnTerminate() {
    if (TakeReport()) {
        std::string reason = "std::terminate without an active exception";
        if (auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                reason = Demangle(typeid(x).name()) + ": " + x.what();
            } catch (...) {
                const std::type_info* t = abi::__cxa_current_exception_type();
                reason = t ? Demangle(t->name()) : std::string("unknown exception");
            }
        }
        WriteNow("exception", reason.c_str());
    }
    if (g_PreviousTerminate) g_PreviousTerminate();
    std::abort();
}

// A file of ours left by a writer: its name is "<seconds>-<pid>-<n>.tmp".
bool IsOwnWriter(const CrashReportEntry& entry) {
    const std::string_view name = entry.name;
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos) return false;
    long pid = 0;
    const char* begin = name.data() + dash + 1;
    const char* end = name.data() + name.size();
    auto [p, ec] = std::from_chars(begin, end, pid);
    if (ec != std::errc() || p == end || *p != '-') return false;
    // A writer of this process (its report is being written right now) names our pid and came after our start.
    return pid == static_cast<long>(::getpid()) && entry.modifiedNs >= g_ProcessStartNs;
}

// At start: unfinished reports of writers that died go; reports past the size bound go unsent; of the rest the
// oldest go past the count bound. Each with a warning.
void Tidy(const CrashReportFolder& folder) {
    for (const CrashReportEntry& tmp : folder.List(kCrashReportTempExtension)) {
        if (IsOwnWriter(tmp)) continue;
        if (folder.Remove(tmp))
            Debug::LogWarning("CrashAgent: removed the unfinished report " + Quoted(tmp.name) +
                              " of a writer that ended before it was complete");
    }
    std::vector<CrashReportEntry> kept;
    for (CrashReportEntry& report : folder.List(kCrashReportExtension)) {
        if (report.size <= kMaxCrashReportBytes) {
            kept.push_back(std::move(report));
        } else if (folder.Remove(report)) {
            Debug::LogWarning("CrashAgent: dropped the report " + Quoted(report.name) + " unsent: " +
                              std::to_string(report.size) + " bytes, more than the " +
                              std::to_string(kMaxCrashReportBytes) + " a report may have");
        }
    }
    for (size_t i = 0; kept.size() - i > CrashAgent::kMaxWaitingReports; ++i) {
        if (folder.Remove(kept[i]))
            Debug::LogWarning("CrashAgent: dropped the oldest report " + Quoted(kept[i].name) + ": more than " +
                              std::to_string(CrashAgent::kMaxWaitingReports) + " reports were waiting");
    }
}

// A status by which the collector refuses a report for good: a client error other than "time-out" (408) and
// "too many requests" (429). Server errors and failures to reach it are for another try.
bool RefusedForGood(int64_t status) {
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

void SendNext(uint64_t generation);

void OnAnswer(uint64_t generation, const std::string& folderPath, const CrashReportEntry& entry, WebRequest& r) {
    const int64_t status = r.ResponseCode();
    const CrashReportFolder folder(folderPath);
    const std::string name = Quoted(entry.name);
    if (r.Result() == WebRequestResult::Success && status / 100 == 2) {
        folder.Remove(entry);
        DebugLog("uploaded and removed " + name);
    } else if (RefusedForGood(status)) {
        folder.Remove(entry);
        const auto& body = r.Data();
        Debug::LogWarning("CrashAgent: the collector refused the report " + name + " for good (" +
                          std::to_string(status) + " \"" +
                          QuoteOutside(std::string_view(reinterpret_cast<const char*>(body.data()), body.size())) +
                          "\"); dropped");
    } else {
        Debug::LogWarning("CrashAgent: upload of " + name + " failed (" + ToString(r.Result()) + ", " +
                          std::to_string(status) + "): " + Quoted(r.Error().value_or("")) +
                          "; kept for the next start");
    }
    {
        std::lock_guard lock(g_Mutex);
        if (generation != g_Run.generation) return;  // the uploads of an earlier player
        g_Run.names.erase(entry.name);
        g_Run.sending = false;
    }
    if (status == 0) {
        // No answer at all (the network, or the player shutting down): the rest waits for the next start too.
        std::lock_guard lock(g_Mutex);
        if (generation != g_Run.generation) return;
        g_Run.queue.clear();
        g_Run.names.clear();
        return;
    }
    SendNext(generation);
}

// Sends the next waiting report: one at a time, each read (within its bound) just before it is sent.
void SendNext(uint64_t generation) {
    while (true) {
        CrashReportEntry entry;
        std::string folderPath, url, appId;
        {
            std::lock_guard lock(g_Mutex);
            if (generation != g_Run.generation || g_Run.sending) return;
            if (g_Run.queue.empty()) return;
            entry = std::move(g_Run.queue.front());
            g_Run.queue.pop_front();
            folderPath = g_Run.folder;
            url = g_Run.url;
            appId = g_Identity.appId;
        }
        const CrashReportFolder folder(folderPath);
        const std::string name = Quoted(entry.name);
        auto done = [&] {
            std::lock_guard lock(g_Mutex);
            if (generation == g_Run.generation) g_Run.names.erase(entry.name);
        };
        auto read = folder.Read(entry);
        if (read.status == CrashReportFolder::ReadStatus::TooLarge) {
            if (folder.Remove(entry))
                Debug::LogWarning("CrashAgent: dropped the report " + name + " unsent: more than the " +
                                  std::to_string(kMaxCrashReportBytes) + " bytes a report may have");
            done();
            continue;
        }
        if (read.status != CrashReportFolder::ReadStatus::Ok) {
            if (read.status == CrashReportFolder::ReadStatus::Unreadable)
                Debug::LogWarning("CrashAgent: cannot read the report " + name + "; left in place");
            done();
            continue;
        }
        std::string why;
        auto parsed = ParseCrashReport(read.text, &why);
        if (!parsed || !parsed->complete) {
            Debug::LogWarning("CrashAgent: not a crash report (" + (parsed ? std::string("no closing line") : why) +
                              "), left in place: " + name);
            done();
            continue;
        }
        Player* player = Player::Current();
        if (!player) {
            done();
            return;
        }
        auto request = WebRequest::Post(url, read.text, "text/plain; charset=utf-8");
        request->SetRequestHeader("X-Crash-App-Id", appId);
        request->SetTimeout(30);
        // The collector's answer is only quoted in a log line: a few KiB are plenty, and more is never read.
        request->SetMaxResponseBytes(64 * 1024);
        {
            std::lock_guard lock(g_Mutex);
            if (generation != g_Run.generation) return;
            g_Run.sending = true;
        }
        DebugLog("uploading " + name);
        player->WebRequests().Send(request, [generation, folderPath, entry](WebRequest& r) {
            OnAnswer(generation, folderPath, entry, r);
        });
        return;
    }
}

void UploadPending() {
    Player* player = Player::Current();
    if (!player) return;
    const std::string url = player->Config().crashCollectorUrl;
    if (url.empty()) {
        DebugLog("no collector address; reports stay on the device");
        return;
    }
    uint64_t generation = 0;
    std::string folderPath;
    {
        std::lock_guard lock(g_Mutex);
        if (g_Run.player != player || g_Run.folder.empty()) return;  // Init set up no reports folder for it
        g_Run.url = url;
        generation = g_Run.generation;
        folderPath = g_Run.folder;
    }
    const auto pending = CrashReportFolder(folderPath).List(kCrashReportExtension);
    {
        std::lock_guard lock(g_Mutex);
        if (generation != g_Run.generation) return;
        for (const CrashReportEntry& entry : pending)
            if (g_Run.names.insert(entry.name).second) g_Run.queue.push_back(entry);
    }
    SendNext(generation);
}

Task<void> UploadAfter(double seconds) {
    // The player and the list of reports are looked up after the wait, so reports written
    // meanwhile are included.
    co_await Delay(seconds, DelayType::Realtime);
    UploadPending();
}

}  // namespace

void CrashAgent::ConfigDefault(const std::string& channel, const std::string& version, const std::string& user,
                               int64_t delayMs) {
    std::lock_guard lock(g_Mutex);
    g_Identity.channel = channel;
    g_Identity.version = version;
    g_Identity.userId = user;
    // A negative delay counts as 0, which makes Init upload at once. Init copies the value, so a
    // later change does not move an upload already scheduled.
    g_DelayMs = std::max<int64_t>(0, delayMs);
    PublishIdentity();
}

void CrashAgent::SetDebugMode(bool on) {
    g_Debug.store(on);
    std::lock_guard lock(g_Mutex);
    g_Identity.debug = on;
    PublishIdentity();
}

void CrashAgent::Init(const std::string& appId) {
    const std::string folder = ReportFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) Debug::LogWarning("CrashAgent: cannot create " + folder + ": " + ec.message());
    const CrashReportFolder reports(folder);
    const bool usable = !ec && reports.IsUsable();
    if (!ec && !usable)
        Debug::LogWarning("CrashAgent: " + folder +
                          " is not a folder of its own (a link?); no reports are written or sent");
    int64_t delay = 0;
    {
        std::lock_guard lock(g_Mutex);
        g_Identity.appId = appId;
        PublishIdentity();
        if (usable && folder.size() < sizeof g_Folder) {
            std::memcpy(g_Folder, folder.c_str(), folder.size() + 1);
        } else {
            g_Folder[0] = '\0';
            if (usable) Debug::LogWarning("CrashAgent: reports folder path too long: " + folder);
        }
        g_Initialised = true;
        delay = g_DelayMs;
        if (g_Run.player != Player::Current() || g_Run.folder != (g_Folder[0] ? folder : std::string())) {
            // What an earlier player sent died with it.
            const uint64_t next = g_Run.generation + 1;
            g_Run = UploadRun{};
            g_Run.generation = next;
            g_Run.player = Player::Current();
            g_Run.folder = g_Folder[0] ? folder : std::string();
        }
    }
    if (g_Folder[0]) Tidy(reports);
    DebugLog("initialised with app id " + appId + ", reports in " + folder);
    if (delay > 0 && Player::Current())
        UploadAfter(static_cast<double>(delay) / 1000.0).Forget();
    else
        UploadPending();
}

void CrashAgent::SetUserId(const std::string& userId) {
    std::lock_guard lock(g_Mutex);
    g_Identity.userId = userId;
    PublishIdentity();
}

void CrashAgent::SetDeviceModel(const std::string& model) {
    std::lock_guard lock(g_Mutex);
    g_Identity.deviceModel = model;
    PublishIdentity();
}

void CrashAgent::AddSceneData(const std::string& key, const std::string& value) {
    // A refused key stores nothing and leaves the published identity as it was.
    if (key.empty() || key.find_first_of(":\r\n") != std::string::npos) {
        Debug::LogWarning("CrashAgent: scene data key refused: " + EscapeCrashValue(key));
        return;
    }
    std::lock_guard lock(g_Mutex);
    // A known key gets its new value in place, so entries keep the order in which they were first
    // added.
    auto it = std::find_if(g_Identity.sceneData.begin(), g_Identity.sceneData.end(),
                           [&](const auto& p) { return p.first == key; });
    if (it != g_Identity.sceneData.end())
        it->second = value;
    else
        g_Identity.sceneData.emplace_back(key, value);
    PublishIdentity();
}

void CrashAgent::EnableExceptionHandler() {
    std::lock_guard lock(g_Mutex);
    // A second installation would make set_terminate return OnTerminate itself as the previous
    // handler, and OnTerminate would then call itself without end.
    if (g_Enabled) return;
    g_Enabled = true;
    // The first backtrace loads the unwinder; doing it now keeps the handler free of that allocation.
    void* warm[4];
    backtrace(warm, 4);
    // An alternate stack, so that a stack overflow can still be reported. Kept for the process's life.
    static std::vector<char> altStack(std::max<size_t>(SIGSTKSZ, 64 * 1024));
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    for (int sig : kSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = OnSignal;
        // SA_ONSTACK makes the handler run on the alternate stack set above, which sigaltstack
        // registers for the calling thread.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    g_PreviousTerminate = std::set_terminate(OnTerminate);
    if (g_Debug.load()) Debug::Log("CrashAgent: exception handler enabled");
}

bool CrashAgent::IsDebuggerAttached() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            // The label is 10 characters long and strtol skips the white space after it. The
            // kernel writes 0 when no process is tracing this one.
            long pid = std::strtol(line.c_str() + 10, nullptr, 10);
            return pid != 0;
        }
    }
    return false;
}

bool CrashAgent::IsInitialised() {
    std::lock_guard lock(g_Mutex);
    return g_Initialised;
}

bool CrashAgent::IsHandlerEnabled() {
    std::lock_guard lock(g_Mutex);
    return g_Enabled;
}

std::string CrashAgent::AppId() {
    std::lock_guard lock(g_Mutex);
    return g_Identity.appId;
}

std::string CrashAgent::UserId() {
    std::lock_guard lock(g_Mutex);
    return g_Identity.userId;
}

// Returns an empty string for an unknown key, the same as for a key stored with an empty value.
std::string CrashAgent::SceneData(const std::string& key) {
    std::lock_guard lock(g_Mutex);
    for (const auto& [k, v] : g_Identity.sceneData)
        if (k == key) return v;
    return {};
}

std::string CrashAgent::ReportFolder() {
    return (std::filesystem::path(Application::PersistentDataPath()) / kReportFolder).string();
}

std::vector<std::string> CrashAgent::PendingReports() {
    const CrashReportFolder folder(ReportFolder());
    std::vector<std::string> out;
    for (const CrashReportEntry& entry : folder.List(kCrashReportExtension))
        out.push_back((std::filesystem::path(folder.Path()) / entry.name).string());
    return out;
}

int CrashAgent::UploadsInFlight() {
    std::lock_guard lock(g_Mutex);
    return static_cast<int>(g_Run.names.size());
}

void CrashAgent::Reset() {
    std::lock_guard lock(g_Mutex);
    g_Identity = CrashIdentity{};
    g_DelayMs = 0;
    g_Initialised = false;
    const uint64_t next = g_Run.generation + 1;
    g_Run = UploadRun{};
    g_Run.generation = next;
    g_Folder[0] = '\0';
    g_Debug.store(false);
    g_Reported.store(false);
    g_ReportDone.store(false);
    g_ReportThread.store(0);
    PublishIdentity();
}

}  // namespace Engine
