/*
 * Converts between calendar dates and 100-nanosecond ticks. FromDate checks its input, turns the
 * date into a day count through DaysFromCivil and adds the time of day; Civil runs the same
 * calculation backwards for Year, Month, Day and ToString. Both count years from March, so the
 * leap day falls at the end of a year.
 */
#include "BuiltinAOT/Framework/Base/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ZK::FW {
namespace {

// Days from 0001-01-01 to the Unix epoch.
constexpr int64_t kEpochDays = 719'162;
constexpr int64_t kTicksPerDay = 86'400 * DateTime::TicksPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months 10 and 11 of the previous year, so 1970-01-01 becomes
    // year 1969, era 4, yoe 369, doy 306, and the result is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Adding -3 wraps in unsigned arithmetic and comes out right again, so March gives month 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::atomic<DateTime::UtcClock> DateTime::s_UtcClock{nullptr};

DateTime DateTime::FromDate(int year, int month, int day, int hour, int minute, int second, Kind kind) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month test must come before kDays is indexed: short-circuiting keeps month 13 from
    // reading past the table.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        throw std::out_of_range("Year, Month, and Day parameters describe an un-representable DateTime.");
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochDays;
    return DateTime(days * kTicksPerDay + ((hour * 60 + minute) * 60 + second) * TicksPerSecond, kind);
}

DateTime DateTime::UtcNow() {
    // The pointer is loaded once, so a concurrent SetUtcClock(nullptr) cannot make it null between
    // the test and the call.
    if (UtcClock clock = s_UtcClock.load(std::memory_order_acquire)) return clock();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    return DateTime(ticks + kEpochDays * kTicksPerDay, Kind::Utc);
}

DateTime DateTime::AddSeconds(double seconds) const {
    if (std::isnan(seconds)) return *this;
    const double delta = seconds * static_cast<double>(TicksPerSecond);
    // Huge and infinite deltas are settled before llround, whose result is unspecified for values
    // outside its range.
    if (delta >= static_cast<double>(MaxTicks)) return DateTime(MaxTicks, m_Kind);
    if (delta <= -static_cast<double>(MaxTicks)) return DateTime(0, m_Kind);
    // Both terms lie within +-MaxTicks, so the sum cannot overflow; the constructor clamps it.
    return DateTime(m_Ticks + static_cast<int64_t>(std::llround(delta)), m_Kind);
}

void DateTime::Civil(int& year, int& month, int& day) const {
    // Tick 0 gives z = 306, then doe 306, yoe 0, doy 306 and mp 10, hence day 1, month 1, year 1.
    int64_t z = m_Ticks / kTicksPerDay - kEpochDays + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

int DateTime::Year() const {
    int y, m, d;
    Civil(y, m, d);
    return y;
}

int DateTime::Month() const {
    int y, m, d;
    Civil(y, m, d);
    return m;
}

int DateTime::Day() const {
    int y, m, d;
    Civil(y, m, d);
    return d;
}

std::string DateTime::ToString() const {
    int y, m, d;
    Civil(y, m, d);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d", m, d, y, Hour(), Minute(), Second());
    return buffer;
}

}  // namespace ZK::FW
