#pragma once
// A date and time as a count of 100-nanosecond ticks since 1 January of year 1, 00:00:00, with a kind (UTC,
// local or unspecified), from the minimum (tick 0) to the maximum (31 December 9999, 23:59:59.9999999).
// Arithmetic saturates at both ends instead of overflowing.
//
// UtcNow() reads the system clock, or the clock that SetUtcClock installed (tests drive time by hand).
#include <atomic>
#include <cstdint>
#include <string>

namespace ZK::FW {

class DateTime {
public:
    enum class Kind : uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999

    constexpr DateTime() = default;
    constexpr explicit DateTime(int64_t ticks, Kind kind = Kind::Unspecified)
        : m_Ticks(ticks < 0 ? 0 : (ticks > MaxTicks ? MaxTicks : ticks)), m_Kind(kind) {}
    // A calendar date and time (month 1-12, day 1-31); an invalid date throws std::out_of_range.
    static DateTime FromDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                             Kind kind = Kind::Unspecified);

    static constexpr DateTime MinValue() { return DateTime(); }
    static constexpr DateTime MaxValue() { return DateTime(MaxTicks); }
    // The current UTC time from the installed clock.
    static DateTime UtcNow();

    // Replaces the clock behind UtcNow (nullptr: the system clock). Any thread.
    using UtcClock = DateTime (*)();
    static void SetUtcClock(UtcClock clock) { s_UtcClock.store(clock, std::memory_order_release); }

    constexpr int64_t Ticks() const { return m_Ticks; }
    constexpr Kind GetKind() const { return m_Kind; }
    // Seconds added (negative: taken away), clamped to the minimum and maximum date. NaN changes nothing.
    DateTime AddSeconds(double seconds) const;
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(m_Ticks / (3600 * TicksPerSecond) % 24); }
    int Minute() const { return static_cast<int>(m_Ticks / (60 * TicksPerSecond) % 60); }
    int Second() const { return static_cast<int>(m_Ticks / TicksPerSecond % 60); }

    // Dates compare by ticks only, whatever their kind.
    constexpr bool operator==(const DateTime& o) const { return m_Ticks == o.m_Ticks; }
    constexpr auto operator<=>(const DateTime& o) const { return m_Ticks <=> o.m_Ticks; }

    // "MM/dd/yyyy HH:mm:ss" (the culture-independent form), e.g. "01/01/0001 00:00:00".
    std::string ToString() const;

private:
    void Civil(int& year, int& month, int& day) const;

    int64_t m_Ticks = 0;
    Kind m_Kind = Kind::Unspecified;

    static std::atomic<UtcClock> s_UtcClock;
};

}  // namespace ZK::FW
