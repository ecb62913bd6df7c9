#pragma once
// The framework's log facade: filters by level and hands the text, unchanged, to the installed ILogHelper.
// Error lines are never filtered; warnings pass at level Warning and above, info lines at level Info.
// Until a helper is installed, a line that passes is dropped. The format variants format only when the
// line passes (composite formatting: "{0}", "{1,5}", "{0:F2}").
//
// Main thread: the helper pointer is not locked (the level is atomic). Code on worker threads writes to the
// engine's log (Engine::Debug) directly.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "BuiltinAOT/Framework/Base/ILogHelper.h"
#include "BuiltinAOT/Framework/Utility/Utility.Text.h"

namespace ZK::FW {

class Log {
public:
    using ELogLevel = ILogHelper::ELogLevel;

    // Stores the helper (nullptr removes it); a new helper takes the current level at once.
    static void SetLogHelper(std::shared_ptr<ILogHelper> helper);
    static ILogHelper* GetLogHelper() { return s_LogHelper.get(); }
    // Stores the level and hands it to the installed helper.
    static void SetLogLevel(ELogLevel level);
    static ELogLevel GetLogLevel() { return s_LogLevel.load(std::memory_order_relaxed); }

    static void Error(std::string_view message);
    static void Warning(std::string_view message);
    static void Info(std::string_view message);

    template <class A, class... R>
    static void Error(std::string_view format, const A& arg, const R&... rest) {
        Write(ELogLevel::Error, Utility::Text::Format(format, arg, rest...));
    }
    template <class A, class... R>
    static void Warning(std::string_view format, const A& arg, const R&... rest) {
        if (!Passes(ELogLevel::Warning)) return;
        Write(ELogLevel::Warning, Utility::Text::Format(format, arg, rest...));
    }
    template <class A, class... R>
    static void Info(std::string_view format, const A& arg, const R&... rest) {
        if (!Passes(ELogLevel::Info)) return;
        Write(ELogLevel::Info, Utility::Text::Format(format, arg, rest...));
    }

    static bool Passes(ELogLevel level) {
        return static_cast<int32_t>(s_LogLevel.load(std::memory_order_relaxed)) >= static_cast<int32_t>(level);
    }

private:
    static void Write(ELogLevel level, const std::string& message);
    static void WriteView(ELogLevel level, std::string_view message);

    static std::shared_ptr<ILogHelper> s_LogHelper;
    static std::atomic<ELogLevel> s_LogLevel;
};

}  // namespace ZK::FW
