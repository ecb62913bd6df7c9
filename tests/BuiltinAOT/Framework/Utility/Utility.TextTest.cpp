// Composite formatting of the framework.
#include <gtest/gtest.h>

#include <vector>

#include "BuiltinAOT/Framework/Utility/Utility.Text.h"

using ZK::FW::Utility::Text;

// Formats numbered placeholders with .NET-style width and precision, from separate values or from
// a span.
TEST(UtilityText, FormatsOneToThreeValuesAndArrays) {
    EXPECT_EQ(Text::Format("{0}", 5), "5");
    EXPECT_EQ(Text::Format("{1}-{0}", "a", true), "True-a");
    // A negative width pads on the right, a positive one on the left; F2 fixes two decimals.
    EXPECT_EQ(Text::Format("[{0,-4}][{1,4}][{2:F2}]", "ab", 12, 0.5), "[ab  ][  12][0.50]");
    std::vector<Engine::FormatArg> args{1, "two", 3.25f, false};
    // Doubled braces come out as single literal ones.
    EXPECT_EQ(Text::Format("{0} {1} {2} {3} {{x}}", std::span<const Engine::FormatArg>(args)), "1 two 3.25 False {x}");
}

TEST(UtilityText, AbsentArrayGivesFormatAndMissingValueThrows) {
    // A null array skips formatting altogether, so the placeholder survives.
    EXPECT_EQ(Text::Format("left {0} as is", nullptr), "left {0} as is");
    EXPECT_THROW(Text::Format("{1}", 1), Engine::FormatException);
}
