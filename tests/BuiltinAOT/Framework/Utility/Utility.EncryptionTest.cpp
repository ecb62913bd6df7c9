// XOR over byte ranges.
#include <gtest/gtest.h>

#include <numeric>

#include "BuiltinAOT/Framework/Utility/Utility.Encryption.h"
#include "support/TestPlayer.h"

using ZK::FW::Utility::Encryption;

namespace {
// XORs byte ranges with a repeating code, either into a copy or in place. Applying the same code
// twice gives the input back, and the quick forms touch just a fixed-length prefix. Inputs are
// counting sequences or zeros, so each expected byte can be worked out from its position.
std::vector<uint8_t> Sequence(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{0});
    return v;
}
using ZKTest::MessageOf;
}  // namespace

TEST(UtilityEncryption, XorTwiceRestoresAndCopiesLeaveTheInput) {
    const std::vector<uint8_t> code{0x10, 0x20, 0x30};
    std::vector<uint8_t> data = Sequence(10);
    auto once = Encryption::GetXorBytes(data, code);
    EXPECT_EQ(data, Sequence(10));
    // Position 4 with a code of 3 bytes uses code index 4 % 3 = 1, which is 0x20.
    EXPECT_EQ(once[4], 4 ^ 0x20);
    EXPECT_EQ(Encryption::GetXorBytes(once, code), data);

    Encryption::GetSelfXorBytes(data, 2, 3, code);
    std::vector<uint8_t> expected = Sequence(10);
    expected[2] ^= 0x30;  // the code index follows the absolute position
    expected[3] ^= 0x10;
    expected[4] ^= 0x20;
    EXPECT_EQ(data, expected);
}

TEST(UtilityEncryption, QuickFormsCoverTheFirst220Bytes) {
    const std::vector<uint8_t> code{0xFF};
    std::vector<uint8_t> small = Sequence(100);
    // The prefix length is fixed and not clipped, so 100 bytes are refused rather than XORed in
    // full.
    EXPECT_EQ(MessageOf([&] { Encryption::GetQuickXorBytes(small, code); }), "Start index or length is invalid.");
    std::vector<uint8_t> big(300, 0);
    auto quick = Encryption::GetQuickXorBytes(big, code);
    // Zero XOR 0xFF is 0xFF, so the last changed index, 219, and the first untouched one, 220,
    // show the edge.
    EXPECT_EQ(quick[219], 0xFF);
    EXPECT_EQ(quick[220], 0);
    EXPECT_EQ(quick[299], 0);
    Encryption::GetQuickSelfXorBytes(big, code);
    EXPECT_EQ(big, quick);
    EXPECT_EQ(MessageOf([&] { Encryption::GetXorBytes(big, std::vector<uint8_t>{}); }), "Code length is invalid.");
    EXPECT_EQ(MessageOf([&] { Encryption::GetSelfXorBytes(big, -1, 2, code); }), "Start index or length is invalid.");
}
