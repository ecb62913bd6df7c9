/*
 * Turns calls named after a severity into calls of one overloaded Log, so an implementer writes
 * the six Log overloads and inherits the twenty-four level methods. Control goes from a level
 * method by virtual dispatch to the implementer's Log, with the arguments passed along as
 * references to std::any. LogException, Dispose and the property accessors are pure as well and
 * have to be supplied. The interface holds no data, so the enabled flag, filter level, name and
 * tag live in the implementing class.
 */
#pragma once
// A named logger of the game code's services. Every level method has a default body that hands the message and
// the arguments, unchanged, to the log service's Log of the same shape with the matching level; the defaults do
// not look at Enabled or FilterLogLevel (filtering and output belong to the implementer of Log).
#include <string>

#include "FrameworkAOT/Utility/ILogService.h"

namespace ZKEngine::Runtime::Meta {

// Overriding one overload of a level method hides the others of that name for calls through the
// derived type, unless a using declaration brings them in; calls through IZKLogger still find them
// all.
class IZKLogger : public ILogService {
public:
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool value) = 0;
    // Levels ascend from Debug (0) to Error (3), so one comparison is enough to filter: with
    // Warning (2) as the filter, Info (1) ranks below it and Error (3) above.
    virtual LogLevel FilterLogLevel() const = 0;
    virtual void SetFilterLogLevel(LogLevel value) = 0;
    virtual std::string LoggerName() const = 0;
    virtual std::string LoggerTag() const = 0;
    virtual void SetLoggerTag(const std::string& value) = 0;

    virtual void Debug(const std::string& log) { Log(LogLevel::Debug, log); }
    // A plain value converts to a temporary std::any that lives until the call ends, so an
    // implementer that writes later has to copy it. A string literal is held as const char*, not
    // as std::string.
    virtual void Debug(const std::string& log, const LogArg& arg1) {
        Log(LogLevel::Debug, log, arg1);
    }
    virtual void Debug(const std::string& log, const LogArg& arg1, const LogArg& arg2) {
        Log(LogLevel::Debug, log, arg1, arg2);
    }
    virtual void Debug(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3) {
        Log(LogLevel::Debug, log, arg1, arg2, arg3);
    }
    virtual void Debug(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3, const LogArg& arg4) {
        Log(LogLevel::Debug, log, arg1, arg2, arg3, arg4);
    }
    // Five arguments are the limit; a sixth matches no overload, so a longer message has to be
    // composed by the caller.
    virtual void Debug(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3, const LogArg& arg4, const LogArg& arg5) {
        Log(LogLevel::Debug, log, arg1, arg2, arg3, arg4, arg5);
    }

    virtual void Info(const std::string& log) { Log(LogLevel::Info, log); }
    virtual void Info(const std::string& log, const LogArg& arg1) {
        Log(LogLevel::Info, log, arg1);
    }
    virtual void Info(const std::string& log, const LogArg& arg1, const LogArg& arg2) {
        Log(LogLevel::Info, log, arg1, arg2);
    }
    virtual void Info(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3) {
        Log(LogLevel::Info, log, arg1, arg2, arg3);
    }
    virtual void Info(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3, const LogArg& arg4) {
        Log(LogLevel::Info, log, arg1, arg2, arg3, arg4);
    }
    virtual void Info(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3, const LogArg& arg4, const LogArg& arg5) {
        Log(LogLevel::Info, log, arg1, arg2, arg3, arg4, arg5);
    }

    virtual void Warning(const std::string& log) { Log(LogLevel::Warning, log); }
    virtual void Warning(const std::string& log, const LogArg& arg1) {
        Log(LogLevel::Warning, log, arg1);
    }
    // For example, Warning("{0} of {1}", 3, 8) reaches Log with level 2, the text still
    // unformatted and two std::any values holding int.
    virtual void Warning(const std::string& log, const LogArg& arg1, const LogArg& arg2) {
        Log(LogLevel::Warning, log, arg1, arg2);
    }
    virtual void Warning(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3) {
        Log(LogLevel::Warning, log, arg1, arg2, arg3);
    }
    virtual void Warning(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3, const LogArg& arg4) {
        Log(LogLevel::Warning, log, arg1, arg2, arg3, arg4);
    }
    virtual void Warning(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3, const LogArg& arg4, const LogArg& arg5) {
        Log(LogLevel::Warning, log, arg1, arg2, arg3, arg4, arg5);
    }

    virtual void Error(const std::string& log) { Log(LogLevel::Error, log); }
    virtual void Error(const std::string& log, const LogArg& arg1) {
        Log(LogLevel::Error, log, arg1);
    }
    virtual void Error(const std::string& log, const LogArg& arg1, const LogArg& arg2) {
        Log(LogLevel::Error, log, arg1, arg2);
    }
    virtual void Error(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3) {
        Log(LogLevel::Error, log, arg1, arg2, arg3);
    }
    virtual void Error(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3, const LogArg& arg4) {
        Log(LogLevel::Error, log, arg1, arg2, arg3, arg4);
    }
    virtual void Error(const std::string& log, const LogArg& arg1, const LogArg& arg2, const LogArg& arg3, const LogArg& arg4, const LogArg& arg5) {
        Log(LogLevel::Error, log, arg1, arg2, arg3, arg4, arg5);
    }
};

}  // namespace ZKEngine::Runtime::Meta
