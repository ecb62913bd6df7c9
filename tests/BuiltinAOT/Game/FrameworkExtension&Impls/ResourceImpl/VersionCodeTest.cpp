// Version codes: parsing, trimming, comparison, and what a failed or empty set leaves behind.
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/VersionCode.h"

#include <gtest/gtest.h>

#include <stdexcept>

using ZK::Game::VersionCode;

namespace {

// One row of the table: the text handed in, the three numbers expected from it and the string
// ToString must give back.
struct ParseCase {
    const char* text;
    int main, sub, fix;
    const char* string;
};

TEST(VersionCodeTest, ParsesThreePartsAndTrimsOnlyTheText) {
    // The numbers and the kept string can differ. An empty middle part counts as 0 while the
    // string stays "1..3", a fourth part is kept in the string but sets no number, and signs and
    // leading zeros are accepted, so "01.+2.-3" gives 1, 2 and -3.
    const ParseCase cases[] = {
        {"1.2.3", 1, 2, 3, "1.2.3"},
        {" 1.2.3\n", 1, 2, 3, "1.2.3"},
        {"1..3", 1, 0, 3, "1..3"},
        {"1.2.3.4", 1, 2, 3, "1.2.3.4"},
        {"01.+2.-3", 1, 2, -3, "01.+2.-3"},
        {"2147483647.0.0", 2147483647, 0, 0, "2147483647.0.0"},
    };
    for (const ParseCase& c : cases) {
        VersionCode v(c.text);
        EXPECT_EQ(v.Main(), c.main) << c.text;
        EXPECT_EQ(v.Sub(), c.sub) << c.text;
        EXPECT_EQ(v.Fix(), c.fix) << c.text;
        EXPECT_EQ(v.ToString(), c.string) << c.text;
        EXPECT_TRUE(v.IsValid()) << c.text;
    }
}

TEST(VersionCodeTest, EmptyOrAbsentTextIsNotValid) {
    VersionCode v("1.2.3");
    // Starting from a valid version shows that empty text wipes the old numbers to -1 instead of
    // leaving 1, 2, 3 in place.
    v.SetVersion("");
    EXPECT_FALSE(v.IsValid());
    EXPECT_FALSE(v.String().has_value());
    EXPECT_EQ(v.Main(), -1);
    EXPECT_EQ(v.Sub(), -1);
    EXPECT_EQ(v.Fix(), -1);
    VersionCode w("1.2.3");
    w.SetVersion(static_cast<const char*>(nullptr));
    EXPECT_FALSE(w.IsValid());
    EXPECT_FALSE(VersionCode().IsValid());
}

TEST(VersionCodeTest, AFailedParseThrowsAndLeavesTheVersionAsItWas) {
    // Too few parts, letters, trailing characters and numbers too big for an int. 4294967296 is
    // 2^32, which would wrap to 0 in 32 bits if the range went unchecked. Where only the last part
    // is bad, the first two have parsed well, so those rows catch a parser that stores parts as it
    // goes.
    const char* bad[] = {"1.2", "1", "a.b.c", "1.2.x", "1.2.3x", "4294967296.0.0", "1.2.99999999999"};
    for (const char* text : bad) {
        VersionCode v("7.8.9");
        EXPECT_ANY_THROW(v.SetVersion(text)) << text;
        EXPECT_EQ(v.ToString(), "7.8.9") << text;
        EXPECT_EQ(v.Main(), 7) << text;
        EXPECT_EQ(v.Sub(), 8) << text;
        EXPECT_EQ(v.Fix(), 9) << text;
    }
}

TEST(VersionCodeTest, ComparesByPartsAlone) {
    EXPECT_EQ(VersionCode("1.2.3").CompareTo(nullptr), 1);
    // Parts compare as numbers: as text, "1.10.0" would sort before "1.9.9".
    EXPECT_GT(VersionCode("1.10.0").CompareTo(VersionCode("1.9.9")), 0);
    EXPECT_LT(VersionCode("1.9.9").CompareTo(VersionCode("1.10.0")), 0);
    // Equal although the strings differ: 01 is 1, and the fourth part takes no part in the
    // comparison.
    EXPECT_EQ(VersionCode("1.2.3").CompareTo(VersionCode("01.2.3.9")), 0);
    EXPECT_GT(VersionCode("2.0.0").CompareTo(VersionCode("1.99.99")), 0);
    EXPECT_LT(VersionCode("1.2.3").CompareTo(VersionCode("1.2.4")), 0);
    EXPECT_TRUE(VersionCode("1.2.3") == VersionCode("1.2.3.7"));
    EXPECT_TRUE(VersionCode("1.2.3") < VersionCode("1.3.0"));
}

TEST(VersionCodeTest, SetFromAnotherVersionCopiesEverything) {
    VersionCode a(" 3.4.5 ");
    VersionCode b;
    b.SetVersion(a);
    EXPECT_EQ(b.ToString(), "3.4.5");
    EXPECT_EQ(b.CompareTo(a), 0);
}

}  // namespace
