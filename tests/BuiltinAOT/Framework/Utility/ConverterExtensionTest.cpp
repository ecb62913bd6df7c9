// Text to numbers, culture-invariant.
#include <gtest/gtest.h>

#include <cmath>

#include "BuiltinAOT/Framework/Utility/ConverterExtension.h"

using ZK::FW::ConverterExtension;

// Pins down which texts the converters accept: empty text gives 0 for ToInt32, surrounding blanks
// and a sign are allowed, and ToFloat also takes group commas, exponents and the names of the
// special values.
TEST(ConverterExtension, ParsesIntegersAndFloats) {
    EXPECT_EQ(ConverterExtension::ToInt32(""), 0);
    EXPECT_EQ(ConverterExtension::ToInt32(" -42 "), -42);
    EXPECT_EQ(ConverterExtension::ToInt32("+7"), 7);
    EXPECT_EQ(ConverterExtension::ToInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(ConverterExtension::ToInt64("9000000000"), 9000000000LL);
    EXPECT_FLOAT_EQ(ConverterExtension::ToFloat("1,234.5"), 1234.5f);
    EXPECT_FLOAT_EQ(ConverterExtension::ToFloat("-2.5e3"), -2500.0f);
    EXPECT_FLOAT_EQ(ConverterExtension::ToFloat(".5"), 0.5f);
    EXPECT_TRUE(std::isinf(ConverterExtension::ToFloat("-Infinity")));
    EXPECT_TRUE(std::isnan(ConverterExtension::ToFloat("NaN")));
}

// Malformed text and values outside the range raise different exception types. 2147483648 is one
// above the largest int32, so it is well formed but out of range.
TEST(ConverterExtension, RejectsNonNumbersAndOverflow) {
    for (const char* bad : {"12a", "a", "1.5", "- 1", "1 2", "+"}) EXPECT_THROW(ConverterExtension::ToInt32(bad), std::invalid_argument) << bad;
    EXPECT_THROW(ConverterExtension::ToInt32("2147483648"), std::out_of_range);
    EXPECT_THROW(ConverterExtension::ToFloat("1.2.3"), std::invalid_argument);
    EXPECT_THROW(ConverterExtension::ToFloat("1e"), std::invalid_argument);
    EXPECT_THROW(ConverterExtension::ToFloat("1e39"), std::out_of_range);
    // Too small is not an error: 1e-50 lies below the smallest float and becomes 0, while 1e39
    // above throws.
    EXPECT_EQ(ConverterExtension::ToFloat("1e-50"), 0.0f);
}
