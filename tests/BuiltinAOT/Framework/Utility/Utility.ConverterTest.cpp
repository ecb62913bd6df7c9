// Units and bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "BuiltinAOT/Framework/Utility/Utility.Converter.h"

using ZK::FW::Utility::Converter;

// Converts lengths through a shared screen DPI, and values to and from byte vectors. Length
// conversions need SetScreenDpi first, and that setting outlives a test. The byte forms either
// return a new vector or write into a caller's buffer at an offset, and the getters read back from
// such an offset.
TEST(UtilityConverter, UnitsNeedTheScreenDpi) {
    // Zero counts as not set, so the conversion throws instead of returning 0 pixels.
    Converter::SetScreenDpi(0);
    try {
        Converter::GetPixelsFromInches(2);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "You must set screen DPI first.");
    }
    Converter::SetScreenDpi(96);
    EXPECT_FLOAT_EQ(Converter::GetPixelsFromInches(2), 192);
    EXPECT_FLOAT_EQ(Converter::GetInchesFromPixels(48), 0.5f);
    // 96 pixels at 96 DPI are one inch, hence 2.54 cm.
    EXPECT_FLOAT_EQ(Converter::GetCentimetersFromPixels(96), 2.54f);
    EXPECT_FLOAT_EQ(Converter::GetPixelsFromCentimeters(2.54f), 96.0f);
    // Puts the shared DPI back to unset so that no later test inherits 96.
    Converter::SetScreenDpi(0);
}

TEST(UtilityConverter, BytesAreLittleEndianAndRoundTrip) {
    EXPECT_EQ(Converter::GetBytes(int32_t{1}), (std::vector<uint8_t>{1, 0, 0, 0}));
    // -2 is 0xFFFE in 16 bits, and the low byte comes first.
    EXPECT_EQ(Converter::GetBytes(int16_t{-2}), (std::vector<uint8_t>{0xFE, 0xFF}));
    EXPECT_EQ(Converter::GetBytes(true), std::vector<uint8_t>{1});
    EXPECT_EQ(Converter::GetBytes(u'A'), (std::vector<uint8_t>{0x41, 0}));
    EXPECT_EQ(Converter::GetBytes(1.0f), (std::vector<uint8_t>{0, 0, 0x80, 0x3F}));
    EXPECT_EQ(Converter::GetInt64(Converter::GetBytes(int64_t{-1234567890123})), -1234567890123);
    EXPECT_EQ(Converter::GetUInt64(Converter::GetBytes(std::numeric_limits<uint64_t>::max())),
              std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(Converter::GetDouble(Converter::GetBytes(-0.1)), -0.1);
    EXPECT_EQ(Converter::GetUInt16(Converter::GetBytes(uint16_t{0xBEEF})), 0xBEEF);
    // A nonzero byte reads as true, not just the 1 that GetBytes writes.
    EXPECT_TRUE(Converter::GetBoolean(std::vector<uint8_t>{7}));

    std::vector<uint8_t> buffer(8, 0xAA);
    Converter::GetBytes(int32_t{0x11223344}, buffer, 4);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(Converter::GetInt32(buffer, 4), 0x11223344);
    std::vector<uint8_t> before = buffer;
    try {
        // Four bytes from index 5 would end at 9 in a buffer of 8; the call must refuse before
        // writing anything, which the comparison with the saved copy checks.
        Converter::GetBytes(int32_t{1}, buffer, 5);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Start index is invalid.");
    }
    EXPECT_THROW(Converter::GetBytes(int32_t{1}, buffer, -1), std::runtime_error);
    EXPECT_EQ(buffer, before);
    // Reading past the end throws a different type from writing: std::out_of_range is not a
    // std::runtime_error.
    EXPECT_THROW(Converter::GetInt32(buffer, 6), std::out_of_range);
}

TEST(UtilityConverter, TextsAreUtf8) {
    const std::string text = "版本 1.0";
    std::vector<uint8_t> bytes = Converter::GetBytes(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(Converter::GetString(bytes), text);
    std::vector<uint8_t> buffer(20, 0);
    // The result is the number of bytes written, not the next free index.
    EXPECT_EQ(Converter::GetBytes("abc", buffer, 2), 3);
    EXPECT_EQ(Converter::GetString(buffer, 2, 3), "abc");
    // 2 + 19 = 21 bytes do not fit in 20.
    EXPECT_THROW(Converter::GetBytes(std::string(19, 'x'), buffer, 2), std::invalid_argument);
    EXPECT_THROW(Converter::GetString(buffer, 18, 3), std::out_of_range);
}
