/*
 * Logs failures and measures elapsed time in two ways. BeginRecordTime and EndRecordTime work as a
 * stack over shared slots, so records nest and each end closes the latest open begin;
 * WatchPerformance times a single call by itself.
 */
#include "FrameworkAOT/Utility/Debuger.h"

#include <chrono>
#include <stdexcept>

#include "Engine/Time.h"

namespace Norvane {

void Debuger::Fail(const std::string& text, const Engine::SourceLocation& where) {
    Log::LogErrorWithStack(text, where);
    throw std::runtime_error(text);
}

void Debuger::BeginRecordTime(const std::string& key) {
    // Checked before anything is written, so a refused begin leaves the open records intact.
    if (RecordPos >= kRecordSlots)
        throw std::out_of_range("Debuger.BeginRecordTime: more than 10 open time records (" + key + ")");
    RecordTime[RecordPos] = Engine::Time::RealtimeSinceStartup();
    RecordKey[RecordPos] = key;
    ++RecordPos;
}

std::string Debuger::EndRecordTime(bool printLog) {
    if (RecordPos <= 0) throw std::out_of_range("Debuger.EndRecordTime: no open time record");
    --RecordPos;
    float now = Engine::Time::RealtimeSinceStartup();
    double elapsed = static_cast<double>(now - RecordTime[RecordPos]);
    // The slot is not cleared on popping, so this reference stays good for both uses below.
    const std::string& key = RecordKey[RecordPos];
    if (printLog) Log::Info("[RecordTime] {0} use {1}s", key, elapsed);
    return Engine::Format("[RecordTime] {0} use {1}s.", key, elapsed);
}

void Debuger::WatchPerformance(const std::function<void()>& del) { WatchPerformance("执行耗费时间: {0}s", del); }

void Debuger::WatchPerformance(std::string_view outputStr, const std::function<void()>& del) {
    // A steady clock never goes backwards, so the difference cannot be negative.
    auto start = std::chrono::steady_clock::now();
    if (del) del();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::string seconds = Engine::ToString(ms / 1000.0, "F7");
    Log::Warning(outputStr, seconds);
}

}  // namespace Norvane
