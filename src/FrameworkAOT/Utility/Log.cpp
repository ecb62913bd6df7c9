/*
 * Formats log lines, hands them to the engine's log, and passes the engine's log stream on to
 * subscribers, one of which can append it to a daily file. A message goes through DoLog, which
 * asks the filters before it formats, and comes back from the engine through EngineHook and
 * OnLogCallback. The process shares one LogState: its subscriber lists are snapshots swapped
 * atomically, while file and console writes each take a mutex. The engine hook goes in at the
 * first change to the log subscribers.
 */
#include "FrameworkAOT/Utility/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "Engine/Application.h"
#include "Engine/Log.h"

namespace Norvane {
namespace {

namespace fs = std::filesystem;

// A subscriber list: replaced whole on every change; its callers run under its own lock.
template <class Callback>
struct CallbackList {
    // Not changed once the list is published: AddTo and RemoveFrom fill a new list instead, so a
    // thread still walking an older snapshot is not disturbed.
    std::vector<Callback> items;
    mutable std::recursive_mutex lock;  // a subscriber may log through the engine itself
};

// Null stands for "no subscribers"; RemoveFrom stores null rather than an empty list.
template <class Callback>
using ListRef = std::atomic<std::shared_ptr<const CallbackList<Callback>>>;

template <class Callback>
void AddTo(ListRef<Callback>& ref, Callback callback) {
    auto old = ref.load();
    while (true) {
        auto next = std::make_shared<CallbackList<Callback>>();
        if (old) next->items = old->items;
        // Copied, not moved: a lost exchange builds the list again and needs the callback once
        // more.
        next->items.push_back(callback);
        std::shared_ptr<const CallbackList<Callback>> replacement = std::move(next);
        // A failed exchange reloads `old`, so the next pass starts from the list another thread
        // has just published and neither change is lost. The weak form may also fail spuriously,
        // which costs one more pass.
        if (ref.compare_exchange_weak(old, replacement)) return;
    }
}

// Removes the last equal subscription, as unsubscribing a delegate does.
template <class Callback>
void RemoveFrom(ListRef<Callback>& ref, const Callback& callback) {
    auto old = ref.load();
    while (true) {
        if (!old) return;
        auto next = std::make_shared<CallbackList<Callback>>();
        next->items = old->items;
        // Searching from the back finds the newest equal entry: removing A from [A, B, A] leaves
        // [A, B].
        auto it = std::find(next->items.rbegin(), next->items.rend(), callback);
        if (it == next->items.rend()) return;
        // base() of a reverse iterator points one past its element, so the iterator is advanced
        // first to make base() name the element that was found.
        next->items.erase(std::next(it).base());
        std::shared_ptr<const CallbackList<Callback>> replacement;
        if (!next->items.empty()) replacement = std::move(next);
        if (ref.compare_exchange_weak(old, replacement)) return;
    }
}

struct LogState {
    std::atomic<LogLevel> level{LogLevel::Info};
    ListRef<Log::LogCallback> logCallbacks;
    ListRef<Log::ErrorCallback> errorCallbacks;
    std::atomic<bool> hasRegisterLogCallback{false};
    std::atomic<bool> isLogFile{false};
    // Read once, when State() first builds this object; GetLogPath and LogConsole use the cached
    // answer.
    bool isEngineEditor = Engine::Application::IsEditor();
    std::mutex fileLock;     // one process-wide lock around every append
    std::mutex consoleLock;  // one line at a time on standard output
    std::atomic<bool> fileFailureReported{false};
};

LogState& State() {
    static LogState* state = new LogState();  // lives until exit: engine threads may log during shutdown
    return *state;
}

std::string LocalTimeOfDay() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
    // Whole microseconds divided by 100 give ten-thousandths of a second: 123456 becomes 1234 and
    // prints as ".1234".
    long long tenThousandths = std::chrono::duration_cast<std::chrono::microseconds>(sinceSecond).count() / 100;
    // to_time_t may round up, which leaves a negative remainder; zero keeps a minus sign out of
    // the text.
    if (tenThousandths < 0) tenThousandths = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%04lld", local.tm_hour, local.tm_min, local.tm_sec,
                  tenThousandths % 10000);
    return text;
}

// Levels do not survive the round trip through the engine: a Trace line is sent as a warning and
// reaches subscribers as Warning, and a Debug line arrives as Info.
LogLevel FromEngine(Engine::LogType type) {
    switch (type) {
        case Engine::LogType::Error: return LogLevel::Error;
        case Engine::LogType::Warning: return LogLevel::Warning;
        default: return LogLevel::Info;  // log, assertion, exception
    }
}

void EngineHook(const std::string& condition, const std::string& stackTrace, Engine::LogType type) {
    Log::OnLogCallback(condition, stackTrace, FromEngine(type));
}

void InstallEngineHook() {
    LogState& s = State();
    bool expected = false;
    // The exchange from false to true succeeds for one thread, so racing callers still subscribe
    // the hook once and subscribers do not get each line twice.
    if (s.hasRegisterLogCallback.compare_exchange_strong(expected, true)) Engine::Debug::Subscribe(&EngineHook);
}

// Per thread, so the file writer skips the report on the thread that makes it while other threads
// go on writing their lines.
thread_local bool t_ReportingFileFailure = false;

}  // namespace

LogLevel Log::GetLogLevel() { return State().level.load(); }
void Log::SetLogLevel(LogLevel level) { State().level.store(level); }

bool Log::Passes(LogLevel level) {
    // With the threshold at Warning (4), Info (3) is dropped and Error (5) goes on. The engine
    // type chosen next has to agree with the switch in DoLog, or the filter would be asked about a
    // different severity than the one used.
    if (GetLogLevel() > level) return false;
    // A line the engine's filter drops is not formatted either.
    const Engine::LogType type = level == LogLevel::Trace || level == LogLevel::Warning ? Engine::LogType::Warning
                                 : level == LogLevel::Error                             ? Engine::LogType::Error
                                                                                        : Engine::LogType::Log;
    return Engine::Debug::Passes(type);
}

void Log::DoLog(std::string_view szMsg, std::optional<Args> args, LogLevel emLevel) {
    if (!Passes(emLevel)) return;
    // Without arguments the text is copied as it stands. The result then enters the line as an
    // argument, so braces inside it are not parsed a second time.
    std::string message = args ? Engine::FormatComposite(szMsg, *args) : std::string(szMsg);
    std::string line = Engine::Format("[{0}]{1}\n\n", LocalTimeOfDay(), message);
    switch (emLevel) {
        case LogLevel::Trace:
        case LogLevel::Warning: Engine::Debug::LogWarning(line); break;
        case LogLevel::Error: Engine::Debug::LogError(line); break;
        default: Engine::Debug::Log(line); break;
    }
}

void Log::LogErrorWithStack(std::string_view err, const Engine::SourceLocation& where) {
    std::string text = Engine::Format("[ERROR]{0}\n\n{1}:{2}\t{3}", err, where.file_name(),
                                      static_cast<uint32_t>(where.line()), where.function_name());
    DoLog(text, std::nullopt, LogLevel::Error);
    // The loaded pointer keeps this snapshot alive through the loop, even when a callback
    // unsubscribes itself.
    auto subscribers = State().errorCallbacks.load();
    if (!subscribers) return;
    std::string given(err);
    for (const auto& callback : subscribers->items) callback(given);
}

void Log::LogException(const std::exception& e, Engine::SourceLocation where) {
    std::string text = Engine::Format("Exception: {0}", e.what());
    try {
        // Throws when `e` also carries a nested exception and otherwise just returns. One level is
        // followed: "open" nested in "load" gives "Exception: load InnerException: open , ".
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        text += Engine::Format(" InnerException: {0}", inner.what());
    } catch (...) {
        text += " InnerException: unknown exception";
    }
    text += " , ";
    LogErrorWithStack(text, where);
}

void Log::Assert(bool result, Engine::SourceLocation where) {
    if (result) return;
    LogErrorWithStack("Assertion Failed!", where);
    throw std::runtime_error("Assert");
}

void Log::AddLogCallback(LogCallback callback) {
    InstallEngineHook();
    AddTo(State().logCallbacks, std::move(callback));
}

void Log::RemoveLogCallback(const LogCallback& callback) {
    InstallEngineHook();
    RemoveFrom(State().logCallbacks, callback);
}

void Log::AddLogErrorEvent(ErrorCallback callback) { AddTo(State().errorCallbacks, std::move(callback)); }
void Log::RemoveLogErrorEvent(const ErrorCallback& callback) { RemoveFrom(State().errorCallbacks, callback); }

void Log::OnLogCallback(const std::string& condition, const std::string& stacktrace, LogLevel type) {
    auto list = State().logCallbacks.load();
    if (!list || list->items.empty()) return;
    // Recursive, so a callback that logs can come back here on the same thread. Subscriptions
    // changed during the loop count from the next line, because `list` still holds the old
    // snapshot.
    std::lock_guard lock(list->lock);
    for (const auto& callback : list->items) callback(condition, stacktrace, type);
}

bool Log::IsLogFile() { return State().isLogFile.load(); }

void Log::SetIsLogFile(bool value) {
    State().isLogFile.store(value);
    // Removal works by equality, so both branches must wrap the same function. The flag stored
    // above only answers IsLogFile; the subscription is what causes the writing.
    LogCallback writer(&Log::LogFileCallbackHandler);
    if (value)
        AddLogCallback(writer);
    else
        RemoveLogCallback(writer);
}

void Log::LogFileCallbackHandler(const std::string& condition, const std::string& stacktrace, LogLevel type) {
    // This handler runs inside the engine's log call: nothing it meets may escape into the engine. Its own
    // report of a broken file comes back through the engine's log and is not written again.
    if (t_ReportingFileFailure) return;
    try {
        // Below Error the stack trace follows the message directly; an error line is written
        // without it.
        LogToFile(type < LogLevel::Error ? condition + stacktrace + "\n\n" : condition + "\n\n");
        // A successful write re-arms the report, so a later breakdown is announced again.
        State().fileFailureReported.store(false);
    } catch (const std::exception& first) {
        try {
            LogToFile(Engine::Format("LogFileError: {0}, {1}", condition, first.what()));
        } catch (const std::exception& second) {
            // exchange returns the previous value: the first failure sees false and reports, later
            // ones see true and stay quiet until a write succeeds.
            if (State().fileFailureReported.exchange(true)) return;
            t_ReportingFileFailure = true;
            try {
                Engine::Debug::LogError(std::string("LogFileError: the log file cannot be written: ") + second.what());
            } catch (...) {
            }
            t_ReportingFileFailure = false;
        }
    }
}

std::string Log::GetLogPath() {
    fs::path folder = State().isEngineEditor ? fs::path("logs") : fs::path(Engine::Application::PersistentDataPath()) / "logs";
    std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Month and day are not padded: 7 March 2024 gives "game_2024_3_7.log". The name is worked out
    // on each call, so writing moves to a new file after local midnight.
    std::string name = Engine::Format("game_{0}_{1}_{2}.log", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return (folder / name).string();
}

bool Log::HasLogFile() {
    std::error_code ec;
    // The error-code overload turns a failed lookup into false instead of an exception.
    return fs::exists(GetLogPath(), ec);
}

void Log::LogToFile(std::string_view szMsg, bool append) {
    fs::path path = GetLogPath();
    if (path.has_parent_path()) {
        std::error_code ec;
        // An existing folder is no error here, so this can run before each write and brings back a
        // folder deleted in the meantime.
        fs::create_directories(path.parent_path(), ec);
        if (ec) throw std::system_error(ec, "cannot create the log folder " + path.parent_path().string());
    }
    std::lock_guard lock(State().fileLock);
    std::FILE* file = std::fopen(path.c_str(), append ? "ab" : "wbx");
    if (!file) throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    size_t written = std::fwrite(szMsg.data(), 1, szMsg.size(), file);
    int flushed = std::fflush(file);
    // Copied before fclose, which may overwrite errno; EIO stands in below when no code was left.
    int saved = errno;
    int closed = std::fclose(file);
    if (written != szMsg.size() || flushed != 0 || closed != 0)
        throw std::system_error(saved ? saved : EIO, std::generic_category(), "cannot write " + path.string());
}

void Log::LogConsole(std::string_view log, Args args) {
    // The editor branch goes through DoLog and so obeys the threshold; the standard output branch
    // does not consult it.
    if (State().isEngineEditor) {
        DoLog(log, args, LogLevel::Info);
        return;
    }
    std::string line = Engine::FormatComposite(log, args) + "\n";
    std::lock_guard lock(State().consoleLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace Norvane
