#pragma once
// Null checks, assertions that throw, nested time records (ten slots) and a timer around a callable. The
// records and the timer are for the main thread.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "Engine/SourceLocation.h"
#include "FrameworkAOT/Utility/Log.h"

namespace Norvane {

class Debuger {
public:
    // As Log::Check.
    template <class T, class... A>
        requires FormatArgs<A...>
    static bool Check(const T* obj, CallerText formatStr, const A&... args) {
        return Log::Check(obj, formatStr, args...);
    }
    template <class T>
    static bool Check(const T* obj, Engine::SourceLocation where = Engine::SourceLocation::current()) {
        return Log::Check(obj, where);
    }

    // Nothing when `result` holds; else the error line "Assert Failed! " + the formatted `msg` (when not empty)
    // and a std::runtime_error with that text.
    template <class... A>
        requires FormatArgs<A...>
    static void Assert(bool result, CallerText msg, const A&... args) {
        if (result) return;
        std::string text = "Assert Failed! ";
        if (!msg.text.empty()) text += Engine::Format(msg.text, args...);
        Fail(text, msg.where);
    }
    static void Assert(bool result, Engine::SourceLocation where = Engine::SourceLocation::current()) {
        if (!result) Fail("Assert Failed! ", where);
    }
    static void Assert(int32_t result, Engine::SourceLocation where = Engine::SourceLocation::current()) {
        Assert(result != 0, where);
    }
    static void Assert(int64_t result, Engine::SourceLocation where = Engine::SourceLocation::current()) {
        Assert(result != 0, where);
    }
    static void Assert(const void* obj, Engine::SourceLocation where = Engine::SourceLocation::current()) {
        Assert(obj != nullptr, where);
    }

    // Opens a time record (real time since start-up). More than 10 open records throw std::out_of_range.
    static void BeginRecordTime(const std::string& key);
    // Closes the innermost record: "[RecordTime] <key> use <seconds>s." (and, with `printLog`, the same without
    // the full stop at Info first). Without an open record throws std::out_of_range.
    static std::string EndRecordTime(bool printLog);

    // Times one call of `del` (an empty one is skipped) and logs the seconds ("F7") at Warning through
    // `outputStr`, by default "执行耗费时间: {0}s".
    static void WatchPerformance(const std::function<void()>& del);
    static void WatchPerformance(std::string_view outputStr, const std::function<void()>& del);

    static constexpr int kRecordSlots = 10;

private:
    [[noreturn]] static void Fail(const std::string& text, const Engine::SourceLocation& where);

    static inline std::array<float, kRecordSlots> RecordTime{};
    static inline std::array<std::string, kRecordSlots> RecordKey{};
    static inline int RecordPos = 0;
};

}  // namespace Norvane
