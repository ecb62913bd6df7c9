/*
 * Filters log lines by severity, then hands each passing line to standard error and to the
 * registered subscribers. All of it shares one process-wide state: the filter and the sink switch
 * are atomics read without a lock, while the subscriber map is guarded by a recursive mutex. A
 * write copies its texts into per-thread scratch, takes the mutex, snapshots the subscribers and
 * calls them on the writing thread. The capture is itself a subscriber that stores lines under its
 * own mutex until its destructor unsubscribes it.
 */
#include "Engine/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace Engine {
namespace {

struct LogState {
    std::recursive_mutex mutex;  // a subscriber may write to the log itself
    // Ordered by token, so subscribers are called in the order they subscribed. The shared pointer
    // lets a write's snapshot keep a callable alive after it has been erased here.
    std::map<int, std::shared_ptr<const LogSubscriber>> subscribers;
    int nextToken = 1;
    std::atomic<int> filter{static_cast<int>(LogType::Log)};
    std::atomic<bool> defaultSink{true};
};

LogState& State() {
    static LogState* state = new LogState();  // lives until exit: threads may log during shutdown
    return *state;
}

// Ranks match the enum's numbers except for Exception, whose number 4 would place it above the
// loosest filter; -1 puts it below them all.
int Rank(LogType type) {
    switch (type) {
        case LogType::Error: return 0;
        case LogType::Assert: return 1;
        case LogType::Warning: return 2;
        case LogType::Log: return 3;
        case LogType::Exception: return -1;
    }
    return 3;
}

}  // namespace

const char* ToString(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "Log";
}

void Debug::Log(std::string_view message) { Write(LogType::Log, message); }
void Debug::LogWarning(std::string_view message) { Write(LogType::Warning, message); }
void Debug::LogError(std::string_view message) { Write(LogType::Error, message); }
void Debug::LogAssertion(std::string_view message) { Write(LogType::Assert, message); }
void Debug::LogException(std::string_view message) { Write(LogType::Exception, message); }
void Debug::LogException(const std::exception& e) { Write(LogType::Exception, e.what()); }

bool Debug::Passes(LogType type) {
    int rank = Rank(type);
    // With the filter at Warning (2), Error (0) and Assert (1) pass and Log (3) is dropped. A
    // filter of Exception ranks -1, so then only exceptions pass.
    return rank < 0 || rank <= Rank(static_cast<LogType>(State().filter.load()));
}

namespace {
// What one write needs besides the message: its texts for the subscribers and the snapshot of subscribers
// (so that a subscriber may unsubscribe itself). Kept per thread and per nesting depth (a subscriber may log),
// so that a warm write allocates nothing.
struct WriteScratch {
    std::string condition, trace;
    std::vector<std::shared_ptr<const LogSubscriber>> subscribers;
};
constexpr int kScratchDepth = 4;
thread_local int t_WriteDepth = 0;
}  // namespace

void Debug::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    if (!Passes(type)) return;
    LogState& s = State();
    thread_local WriteScratch scratch[kScratchDepth];
    std::unique_ptr<WriteScratch> deep;
    // The depth is read before `depth` below raises it, so the outermost write uses slot 0. A
    // nested write takes another slot and leaves alone the strings its caller's subscriber still
    // refers to; from the fifth level on, `deep` owns a temporary one.
    WriteScratch* w = t_WriteDepth < kScratchDepth ? &scratch[t_WriteDepth] : (deep = std::make_unique<WriteScratch>()).get();
    struct Depth {
        Depth() { ++t_WriteDepth; }
        ~Depth() { --t_WriteDepth; }
    } depth;
    w->condition.assign(message);
    w->trace.assign(stackTrace);
    // Held while the subscribers run, so another thread's `Unsubscribe` returns only after the
    // current write has finished with them.
    std::lock_guard lock(s.mutex);
    if (s.defaultSink.load()) {
        // Indexed by the enum's numeric value, so the order must follow LogType.
        static const char* const prefixes[] = {"[Error] ", "[Assert] ", "[Warning] ", "", "[Exception] "};
        std::fprintf(stderr, "%s%s\n", prefixes[static_cast<int>(type)], w->condition.c_str());
    }
    w->subscribers.clear();
    // A subscriber removed by an earlier one during this write is still called once; one added
    // during it first hears the next write.
    for (auto& [token, subscriber] : s.subscribers) w->subscribers.push_back(subscriber);
    for (auto& subscriber : w->subscribers) {
        try {
            (*subscriber)(w->condition, w->trace, type);
        } catch (...) {
            // A subscriber's failure never reaches the code that logged.
        }
    }
    w->subscribers.clear();  // holds no subscriber past the write
}

void Debug::SetFilterLogType(LogType filter) { State().filter.store(static_cast<int>(filter)); }
LogType Debug::FilterLogType() { return static_cast<LogType>(State().filter.load()); }

int Debug::Subscribe(LogSubscriber subscriber) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    int token = s.nextToken++;
    s.subscribers.emplace(token, std::make_shared<const LogSubscriber>(std::move(subscriber)));
    return token;
}

void Debug::Unsubscribe(int token) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.subscribers.erase(token);
}

void Debug::SetDefaultSinkEnabled(bool enabled) { State().defaultSink.store(enabled); }
bool Debug::DefaultSinkEnabled() { return State().defaultSink.load(); }

LogCapture::LogCapture(bool silenceDefaultSink) : m_Silenced(silenceDefaultSink) {
    m_PreviousSink = Debug::DefaultSinkEnabled();
    if (silenceDefaultSink) Debug::SetDefaultSinkEnabled(false);
    // The callback keeps `this`, which is why a capture can be neither copied nor assigned.
    m_Token = Debug::Subscribe([this](const std::string& condition, const std::string&, LogType type) {
        std::lock_guard lock(m_Mutex);
        m_Entries.push_back({type, condition});
    });
}

LogCapture::~LogCapture() {
    // Comes first: once it returns, no other thread is still inside the callback, so the members
    // can be destroyed.
    Debug::Unsubscribe(m_Token);
    if (m_Silenced) Debug::SetDefaultSinkEnabled(m_PreviousSink);
}

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(m_Mutex);
    return m_Entries;
}

std::vector<std::string> LogCapture::Messages(LogType type) const {
    std::lock_guard lock(m_Mutex);
    std::vector<std::string> out;
    for (auto& e : m_Entries)
        if (e.type == type) out.push_back(e.message);
    return out;
}

bool LogCapture::Contains(std::string_view fragment) const {
    std::lock_guard lock(m_Mutex);
    return std::any_of(m_Entries.begin(), m_Entries.end(),
                       [&](const LogEntry& e) { return e.message.find(fragment) != std::string::npos; });
}

bool LogCapture::Contains(LogType type, std::string_view fragment) const {
    std::lock_guard lock(m_Mutex);
    return std::any_of(m_Entries.begin(), m_Entries.end(), [&](const LogEntry& e) {
        return e.type == type && e.message.find(fragment) != std::string::npos;
    });
}

size_t LogCapture::Count(LogType type) const {
    std::lock_guard lock(m_Mutex);
    return static_cast<size_t>(
        std::count_if(m_Entries.begin(), m_Entries.end(), [&](const LogEntry& e) { return e.type == type; }));
}

size_t LogCapture::Size() const {
    std::lock_guard lock(m_Mutex);
    return m_Entries.size();
}

void LogCapture::Clear() {
    std::lock_guard lock(m_Mutex);
    m_Entries.clear();
}

}  // namespace Engine
