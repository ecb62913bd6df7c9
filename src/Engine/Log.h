#pragma once
// The engine's log: severities, a global severity filter, subscribers called on the logging thread,
// a default sink on standard error, and a capture for tests.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogType : int32_t { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* ToString(LogType type);

// Called on the thread that wrote the line, under the subscriber list's lock.
using LogSubscriber = std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;

class Debug {
public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogAssertion(std::string_view message);
    static void LogException(std::string_view message);
    static void LogException(const std::exception& e);
    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

    // Lines of a severity above the filter are dropped before anyone sees them; exceptions always pass.
    // Error lets errors (and exceptions) through, Assert adds assertions, Warning adds warnings, Log everything.
    static void SetFilterLogType(LogType filter);
    static LogType FilterLogType();
    static bool Passes(LogType type);

    static int Subscribe(LogSubscriber subscriber);
    static void Unsubscribe(int token);

    // The default sink writes every passing line to standard error.
    static void SetDefaultSinkEnabled(bool enabled);
    static bool DefaultSinkEnabled();
};

struct LogEntry {
    LogType type;
    std::string message;
};

// Records every line that passes the filter while it lives; by default it also silences the standard-error sink.
class LogCapture {
public:
    explicit LogCapture(bool silenceDefaultSink = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Messages(LogType type) const;
    bool Contains(std::string_view fragment) const;
    bool Contains(LogType type, std::string_view fragment) const;
    size_t Count(LogType type) const;
    size_t Size() const;
    void Clear();

private:
    mutable std::mutex m_Mutex;
    std::vector<LogEntry> m_Entries;
    int m_Token = 0;
    bool m_PreviousSink = true;
    bool m_Silenced = false;
};

}  // namespace Engine
