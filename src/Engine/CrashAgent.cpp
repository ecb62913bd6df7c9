/*
 * Writes a report when the process dies from a signal or an uncaught exception, and uploads
 * reports left on the device. The setters change an identity under a mutex and publish it as
 * ready-made text, so that the handlers can read it without taking that lock. Init sets the report
 * folder and starts the upload of pending files, at once or after the delay given to
 * ConfigDefault, which therefore has to come first. EnableExceptionHandler installs the handlers
 * separately. A report is deleted only after the collector has accepted it.
 */
#include "Engine/CrashAgent.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <typeinfo>

#include <cxxabi.h>

#include "Engine/Application.h"
#include "Engine/CrashReportFile.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/Task.h"
#include "Engine/WebRequest.h"
#include "Engine/WebRequestService.h"

namespace Engine {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kIdentityCapacity = 32 * 1024;
constexpr int kMaxFrames = 64;

// State the setters keep (under g_Mutex).
std::mutex g_Mutex;
CrashIdentity g_Identity;
int64_t g_DelayMs = 0;
bool g_Initialised = false;
// Paths of reports now being checked or sent; an entry keeps a second upload pass from sending the
// same file again.
std::set<std::string> g_InFlight;
// Only compared by address to notice a change of player, never dereferenced.
const Player* g_UploadPlayer = nullptr;

// State the handlers read: ready-made, fixed-size, switched atomically.
char g_Folder[4096] = {0};
char g_IdentityText[2][kIdentityCapacity];
size_t g_IdentityLength[2] = {0, 0};
std::atomic<int> g_ActiveIdentity{0};
// Set by whichever handler comes first, so one crash gives one report: the abort that ends
// OnTerminate raises SIGABRT, and OnSignal then finds this set and skips the writing.
std::atomic<bool> g_Reported{false};
std::atomic<bool> g_Debug{false};
bool g_Enabled = false;
std::terminate_handler g_PreviousTerminate = nullptr;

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

void WriteNow(const char* kind, const char* reason) {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    const int active = g_ActiveIdentity.load();
    WriteCrashReport(g_Folder, kind, reason, g_IdentityText[active], g_IdentityLength[active], frames, count);
}

void OnSignal(int sig, siginfo_t*, void*) {
    if (!g_Reported.exchange(true)) WriteNow("signal", SignalName(sig));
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
    if (!g_Reported.exchange(true)) {
        std::string reason = "std::terminate without an active exception";
        if (auto e = std::current_exception()) {
            try {
                // Rethrowing is the way to reach the exception's type and message. A
                // std::runtime_error with the text "disk full" gives "std::runtime_error: disk
                // full"; a thrown int has no message, so only its type name is reported.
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
    // The handler that was there before still gets its turn; the abort covers the case that there
    // was none or that it returns.
    if (g_PreviousTerminate) g_PreviousTerminate();
    std::abort();
}

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void UploadPending() {
    Player* player = Player::Current();
    if (!player) return;
    const std::string url = player->Config().crashCollectorUrl;
    if (url.empty()) {
        DebugLog("no collector address; reports stay on the device");
        return;
    }
    std::string appId;
    {
        std::lock_guard lock(g_Mutex);
        appId = g_Identity.appId;
    }
    for (const std::string& path : CrashAgent::PendingReports()) {
        {
            std::lock_guard lock(g_Mutex);
            // The insert both tests and claims the path: a false result means that another pass
            // already has it.
            if (!g_InFlight.insert(path).second) continue;
        }
        auto text = ReadWhole(path);
        auto parsed = text ? ParseCrashReport(*text) : std::nullopt;
        // Unreadable, foreign and incomplete files stay on disk, but their claim is dropped, so a
        // later pass looks at them again.
        if (!parsed || !parsed->complete) {
            Debug::LogWarning("CrashAgent: not a crash report, left in place: " + path);
            std::lock_guard lock(g_Mutex);
            g_InFlight.erase(path);
            continue;
        }
        // Parsing only decides whether the file is fit to send; the body is the file's text
        // unchanged.
        auto request = WebRequest::Post(url, *text, "text/plain; charset=utf-8");
        request->SetRequestHeader("X-Crash-App-Id", appId);
        request->SetTimeout(30);
        DebugLog("uploading " + path);
        // `path` is captured as a copy, because the list this loop walks may be gone when the
        // answer arrives.
        player->WebRequests().Send(request, [path](WebRequest& r) {
            {
                std::lock_guard lock(g_Mutex);
                g_InFlight.erase(path);
            }
            // Dividing by 100 accepts 200 to 299: 204 gives 2, while 304 gives 3 and counts as a
            // failure.
            if (r.Result() == WebRequestResult::Success && r.ResponseCode() / 100 == 2) {
                std::error_code ec;
                std::filesystem::remove(path, ec);
                DebugLog("uploaded and removed " + path);
            } else {
                Debug::LogWarning("CrashAgent: upload of " + path + " failed (" + ToString(r.Result()) + ", " +
                                  std::to_string(r.ResponseCode()) + "): " + r.Error().value_or("") +
                                  "; kept for the next start");
            }
        });
    }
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
    int64_t delay = 0;
    {
        std::lock_guard lock(g_Mutex);
        g_Identity.appId = appId;
        PublishIdentity();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) Debug::LogWarning("CrashAgent: cannot create " + folder + ": " + ec.message());
        // The comparison is strict to leave room for the closing zero. A path that is too long
        // empties the buffer instead of being cut, since a cut path would name another folder.
        if (folder.size() < sizeof g_Folder) {
            std::memcpy(g_Folder, folder.c_str(), folder.size() + 1);
        } else {
            g_Folder[0] = '\0';
            Debug::LogWarning("CrashAgent: reports folder path too long: " + folder);
        }
        g_Initialised = true;
        delay = g_DelayMs;
        if (g_UploadPlayer != Player::Current()) {
            g_InFlight.clear();  // what an earlier player sent died with it
            g_UploadPlayer = Player::Current();
        }
    }
    DebugLog("initialised with app id " + appId + ", reports in " + folder);
    // The mutex is released by now, as UploadPending locks it again and std::mutex is not
    // recursive. The delay is in milliseconds: 2500 waits 2.5 seconds. Without a player there is
    // nothing to wait on, and UploadPending returns at once.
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
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
    std::error_code ec;
    // A folder that does not exist sets `ec` and gives an empty range, so the result is an empty
    // list rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(ReportFolder(), ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != kCrashReportExtension) continue;
        found.emplace_back(entry.last_write_time(ec), entry.path().string());
    }
    // Oldest first, as pairs compare by time and then by path; equal times thus still have a fixed
    // order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

int CrashAgent::UploadsInFlight() {
    std::lock_guard lock(g_Mutex);
    return static_cast<int>(g_InFlight.size());
}

// Clears the identity and upload state but leaves installed handlers in place, and g_Enabled with
// them. Clearing g_Reported lets a further report be written.
void CrashAgent::Reset() {
    std::lock_guard lock(g_Mutex);
    g_Identity = CrashIdentity{};
    g_DelayMs = 0;
    g_Initialised = false;
    g_InFlight.clear();
    g_UploadPlayer = nullptr;
    g_Folder[0] = '\0';
    g_Debug.store(false);
    g_Reported.store(false);
    PublishIdentity();
}

}  // namespace Engine
