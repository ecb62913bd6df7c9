// Dates: calendar conversion, text form and saturating arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BuiltinAOT/Framework/Base/DateTime.h"

using ZK::FW::DateTime;

TEST(DateTimeTest, CalendarDatesRoundTripThroughTicks) {
    struct Case {
        int y, m, d, h, mi, s;
        const char* text;
    };
    // The cases are the first and last dates of the supported range, a leap day and the Unix
    // epoch.
    for (const Case& c : {Case{1, 1, 1, 0, 0, 0, "01/01/0001 00:00:00"}, Case{2024, 2, 29, 23, 59, 58, "02/29/2024 23:59:58"},
                          Case{1970, 1, 1, 0, 0, 0, "01/01/1970 00:00:00"}, Case{9999, 12, 31, 23, 59, 59, "12/31/9999 23:59:59"}}) {
        DateTime t = DateTime::FromDate(c.y, c.m, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(t.ToString(), c.text);
        EXPECT_EQ(t.Year(), c.y);
        EXPECT_EQ(t.Month(), c.m);
        EXPECT_EQ(t.Day(), c.d);
    }
    // Ticks are 100 ns units counted from 01/01/0001. The epoch is 719162 days later, and 719162 *
    // 864000000000 gives this number.
    EXPECT_EQ(DateTime::FromDate(1970, 1, 1).Ticks(), 621355968000000000);
    // 2023 is not a leap year, and years start at 1, so both dates are refused instead of being
    // rolled over to a valid one.
    EXPECT_THROW(DateTime::FromDate(2023, 2, 29), std::out_of_range);
    EXPECT_THROW(DateTime::FromDate(0, 1, 1), std::out_of_range);
}

TEST(DateTimeTest, AddingSecondsSaturatesAtBothEnds) {
    DateTime t = DateTime::FromDate(2024, 1, 1);
    EXPECT_EQ(t.AddSeconds(-1e30), DateTime::MinValue());
    // This is about 9500 years back, or 3e18 ticks. That still fits in 64 bits, so it tests the
    // calendar limit, while 1e30 seconds above would overflow the integer itself.
    EXPECT_EQ(t.AddSeconds(-3.0e11), DateTime::MinValue());
    EXPECT_EQ(t.AddSeconds(std::numeric_limits<double>::max()), DateTime::MaxValue());
    EXPECT_EQ(t.AddSeconds(-std::numeric_limits<double>::infinity()), DateTime::MinValue());
    // NaN has no direction to saturate in, so the date is left unchanged.
    EXPECT_EQ(t.AddSeconds(std::nan("")), t);
    EXPECT_EQ(t.AddSeconds(61).ToString(), "01/01/2024 00:01:01");
    EXPECT_EQ(t.AddSeconds(0.5).Ticks() - t.Ticks(), 5'000'000);
}
