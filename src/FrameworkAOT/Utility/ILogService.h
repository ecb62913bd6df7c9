#pragma once
// The log service of the game code's services: a level, a message (or its format) and up to five arguments.
// Arguments travel as std::any, so every value keeps its own type for the implementer to format.
#include <any>
#include <cstdint>
#include <exception>
#include <string>

#include "FrameworkAOT/Utility/IService.h"

namespace ZKEngine::Runtime::Meta {

// Distinct from the utility logger's Norvane::LogLevel.
enum class LogLevel : int32_t { Debug = 0, Info = 1, Warning = 2, Error = 3 };

using LogArg = std::any;

class ILogService : public IService {
public:
    virtual void Log(LogLevel logLevel, const std::string& log) = 0;
    virtual void Log(LogLevel logLevel, const std::string& log, const LogArg& arg1) = 0;
    virtual void Log(LogLevel logLevel, const std::string& log, const LogArg& arg1, const LogArg& arg2) = 0;
    virtual void Log(LogLevel logLevel, const std::string& log, const LogArg& arg1, const LogArg& arg2,
                     const LogArg& arg3) = 0;
    virtual void Log(LogLevel logLevel, const std::string& log, const LogArg& arg1, const LogArg& arg2,
                     const LogArg& arg3, const LogArg& arg4) = 0;
    virtual void Log(LogLevel logLevel, const std::string& log, const LogArg& arg1, const LogArg& arg2,
                     const LogArg& arg3, const LogArg& arg4, const LogArg& arg5) = 0;
    virtual void LogException(const std::exception& e) = 0;
};

}  // namespace ZKEngine::Runtime::Meta
