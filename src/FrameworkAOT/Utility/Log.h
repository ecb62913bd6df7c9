#pragma once
// The utility library's leveled logger (beside the framework's log facade). Lines go to the engine's log as
// "[HH:mm:ss.ffff]message\n\n"; error lines carry the caller's source file, line and function and raise
// LogErrorEvent; subscribers of LogCallbackEvent see every engine log line (on the thread that logged it), and
// IsLogFile appends that stream to one file per day in the data folder.
//
// Messages: the one-argument forms log the text as it stands (braces included); the forms with arguments (or an
// argument list) treat the text as a composite format ("{0}", "{1:F2}") and a bad format throws
// Engine::FormatException before anything is logged.
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "Engine/Delegate.h"
#include "Engine/Format.h"
#include "Engine/Object.h"
#include "Engine/SourceLocation.h"

namespace Norvane {

// Distinct from the log-service contract's ZKEngine::Runtime::Meta::LogLevel.
enum class LogLevel : int32_t { All = 0, Trace = 1, Debug = 2, Info = 3, Warning = 4, Error = 5 };

// A message text together with the place in the source that logged it (taken implicitly at the call).
struct CallerText {
    std::string_view text;
    Engine::SourceLocation where;
    template <class S, class = std::enable_if_t<std::is_convertible_v<const S&, std::string_view>>>
    CallerText(const S& s, Engine::SourceLocation loc = Engine::SourceLocation::current()) : text(s), where(loc) {}
};

template <class... A>
concept FormatArgs = (std::is_constructible_v<Engine::FormatArg, const A&> && ...);

class Log {
public:
    using LogCallback = Engine::Delegate<void(const std::string& condition, const std::string& stackTrace, LogLevel type)>;
    using ErrorCallback = Engine::Delegate<void(const std::string& err)>;
    using Args = std::span<const Engine::FormatArg>;

    // The threshold: a message passes when its level is at least this (Info at start). Any thread.
    static LogLevel GetLogLevel();
    static void SetLogLevel(LogLevel level);

    static void Trace(std::string_view log) { DoLog(log, std::nullopt, LogLevel::Trace); }
    static void Debug(std::string_view log) { DoLog(log, std::nullopt, LogLevel::Debug); }
    static void Info(std::string_view log) { DoLog(log, std::nullopt, LogLevel::Info); }
    static void Warning(std::string_view err) { DoLog(err, std::nullopt, LogLevel::Warning); }
    static void LogWarning(std::string_view err) { DoLog(err, std::nullopt, LogLevel::Warning); }
    template <class... A>
        requires FormatArgs<A...> && (sizeof...(A) > 0)
    static void Trace(std::string_view log, const A&... args) { DoLogWith(log, LogLevel::Trace, args...); }
    template <class... A>
        requires FormatArgs<A...> && (sizeof...(A) > 0)
    static void Debug(std::string_view log, const A&... args) { DoLogWith(log, LogLevel::Debug, args...); }
    template <class... A>
        requires FormatArgs<A...> && (sizeof...(A) > 0)
    static void Info(std::string_view log, const A&... args) { DoLogWith(log, LogLevel::Info, args...); }
    template <class... A>
        requires FormatArgs<A...> && (sizeof...(A) > 0)
    static void Warning(std::string_view err, const A&... args) { DoLogWith(err, LogLevel::Warning, args...); }
    template <class... A>
        requires FormatArgs<A...> && (sizeof...(A) > 0)
    static void LogWarning(std::string_view err, const A&... args) { DoLogWith(err, LogLevel::Warning, args...); }
    // With an argument list held by the caller (an empty list still formats).
    static void Trace(std::string_view log, Args args) { DoLog(log, args, LogLevel::Trace); }
    static void Debug(std::string_view log, Args args) { DoLog(log, args, LogLevel::Debug); }
    static void Info(std::string_view log, Args args) { DoLog(log, args, LogLevel::Info); }
    static void Warning(std::string_view err, Args args) { DoLog(err, args, LogLevel::Warning); }
    static void LogWarning(std::string_view err, Args args) { DoLog(err, args, LogLevel::Warning); }

    // Error lines: "[ERROR]<err>\n\n<file>:<line>\t<function>" at error severity (threshold applies), then
    // LogErrorEvent with `err` as given (whatever the threshold). The one-argument form does not format.
    static void Error(CallerText err) { LogErrorWithStack(err.text, err.where); }
    template <class... A>
        requires FormatArgs<A...>
    static void Error(CallerText err, const A&... args) {
        LogErrorWithStack(Engine::Format(err.text, args...), err.where);
    }
    template <class... A>
        requires FormatArgs<A...>
    static void LogError(CallerText err, const A&... args) {
        LogErrorWithStack(Engine::Format(err.text, args...), err.where);
    }
    static void LogError(CallerText err, Args args) {
        LogErrorWithStack(Engine::FormatComposite(err.text, args), err.where);
    }

    // The text of each item followed by ", " (a trailing ", " stays), logged at Info.
    template <class... A>
        requires FormatArgs<A...>
    static void Logs(const A&... logs) {
        std::string text;
        ((text += Engine::Format("{0}", logs), text += ", "), ...);
        DoLog(text, std::nullopt, LogLevel::Info);
    }

    // "Exception: <message>[ InnerException: <inner message>] , <stack trace>" as an error line. The inner
    // exception is one nested with std::throw_with_nested; C++ exceptions carry no stack trace (empty).
    static void LogException(const std::exception& e, Engine::SourceLocation where = Engine::SourceLocation::current());

    // Whether `obj` is present (an Engine::Object also counts as absent once destroyed); an absent one first
    // logs the error "[!!!]" + formatStr (or "[Check Null] Failed!" when formatStr is empty), formatted.
    template <class T, class... A>
        requires FormatArgs<A...>
    static bool Check(const T* obj, CallerText formatStr, const A&... args) {
        if (Present(obj)) return true;
        std::string m = formatStr.text.empty() ? std::string("[Check Null] Failed!") : std::string(formatStr.text);
        LogErrorWithStack(Engine::Format("[!!!]" + m, args...), formatStr.where);
        return false;
    }
    template <class T>
    static bool Check(const T* obj, Engine::SourceLocation where = Engine::SourceLocation::current()) {
        return Check(obj, CallerText(std::string_view(), where));
    }

    // Nothing when the condition holds; else the error line "Assertion Failed!" and std::runtime_error("Assert").
    static void Assert(bool result, Engine::SourceLocation where = Engine::SourceLocation::current());
    static void Assert(int32_t result, Engine::SourceLocation where = Engine::SourceLocation::current()) {
        Assert(result != 0, where);
    }
    static void Assert(int64_t result, Engine::SourceLocation where = Engine::SourceLocation::current()) {
        Assert(result != 0, where);
    }
    static void Assert(const void* obj, Engine::SourceLocation where = Engine::SourceLocation::current()) {
        Assert(obj != nullptr, where);
    }

    // Subscribers to the engine's log stream (installs the engine hook once per process, never removed).
    // Subscribing and unsubscribing replace the whole list atomically; safe from any thread.
    static void AddLogCallback(LogCallback callback);
    static void RemoveLogCallback(const LogCallback& callback);
    static void AddLogErrorEvent(ErrorCallback callback);
    static void RemoveLogErrorEvent(const ErrorCallback& callback);

    // Appending the engine's log stream to today's file. Setting true subscribes the file writer (twice when
    // set twice), false removes one subscription.
    static bool IsLogFile();
    static void SetIsLogFile(bool value);
    // Appends `szMsg` to today's file (creating it); without `append` the file must not exist yet. Concurrent
    // calls never interleave. Failures throw std::system_error.
    static void LogToFile(std::string_view szMsg, bool append = true);
    static bool HasLogFile();
    // "<persistent data>/logs/game_<year>_<month>_<day>.log" (in the editor "logs/" below the working folder).
    static std::string GetLogPath();
    // In the editor an Info line; elsewhere the formatted text as one line on standard output.
    template <class... A>
        requires FormatArgs<A...>
    static void LogConsole_MultiThread(std::string_view log, const A&... args) {
        const Engine::FormatArg list[] = {Engine::FormatArg(args)..., Engine::FormatArg(nullptr)};
        LogConsole(log, Args(list, sizeof...(A)));
    }

    // The steps behind the operations above.
    static void DoLog(std::string_view szMsg, std::optional<Args> args, LogLevel emLevel);
    static void LogErrorWithStack(std::string_view err, const Engine::SourceLocation& where);
    static void OnLogCallback(const std::string& condition, const std::string& stacktrace, LogLevel type);
    static void LogFileCallbackHandler(const std::string& condition, const std::string& stacktrace, LogLevel type);

private:
    // Whether a line of `level` passes this logger's threshold and the engine's filter; nothing is formatted for a
    // line that does not.
    static bool Passes(LogLevel level);
    template <class... A>
    static void DoLogWith(std::string_view log, LogLevel level, const A&... args) {
        if (!Passes(level)) return;
        const Engine::FormatArg list[] = {Engine::FormatArg(args)...};
        DoLog(log, Args(list), level);
    }
    static void LogConsole(std::string_view log, Args args);
    template <class T>
    static bool Present(const T* obj) {
        if constexpr (std::is_base_of_v<Engine::Object, T>)
            return !Engine::IsNull(obj);
        else
            return obj != nullptr;
    }
};

// The same logger under another name.
class Logger : public Log {
public:
    Logger() = default;
};

}  // namespace Norvane
