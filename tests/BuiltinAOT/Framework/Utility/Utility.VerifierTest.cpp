// CRC-32: against zlib's crc32 and the check values, other polynomials and seeds, the shared-state reset, streams
// and XOR codes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>

#include "BuiltinAOT/Framework/Utility/Utility.Verifier.h"

using ZK::FW::Utility::Verifier;

namespace {
// Checks CRC-32 results against independent sources: zlib, published check values and a bit-by-bit
// loop. Fixed seeds make the random data repeatable. The same bytes go through the array form, the
// stream form and the incremental Crc32 object, which takes HashCore calls in order and then
// HashFinal. The stream form with a code is compared with data XORed by hand beforehand.
std::vector<uint8_t> Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}
// A length of npos means the rest after offset. The result is cast to int because
// Verifier::GetCrc32 is compared as a signed value.
int Zlib(const std::vector<uint8_t>& v, size_t offset = 0, size_t length = std::string::npos) {
    if (length == std::string::npos) length = v.size() - offset;
    return static_cast<int>(crc32(0L, v.data() + offset, static_cast<uInt>(length)));
}
std::istringstream Stream(const std::vector<uint8_t>& v) { return std::istringstream(std::string(v.begin(), v.end())); }
}  // namespace

TEST(UtilityVerifier, MatchesZlibAndTheCheckValue) {
    std::vector<uint8_t> digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(static_cast<uint32_t>(Verifier::GetCrc32(digits)), 0xCBF43926u);
    EXPECT_EQ(Verifier::GetCrc32(digits), Verifier::GetCrc32(digits));  // state reset between calls
    // The bytes come out with the highest first, the reverse of the little-endian order common in
    // memory.
    EXPECT_EQ(Verifier::GetCrc32Bytes(Verifier::GetCrc32(digits)), (std::vector<uint8_t>{0xCB, 0xF4, 0x39, 0x26}));
    EXPECT_EQ(Verifier::GetCrc32(std::vector<uint8_t>{}), 0);

    // Covers a single byte, an odd size, a round block and a longer input that is no multiple of
    // 4096.
    for (size_t n : {1u, 255u, 4096u, 10000u}) {
        auto data = Random(n, static_cast<unsigned>(n));
        EXPECT_EQ(Verifier::GetCrc32(data), Zlib(data)) << n;
        auto s = Stream(data);
        EXPECT_EQ(Verifier::GetCrc32(s), Zlib(data)) << n;
    }
    auto data = Random(100, 3);
    EXPECT_EQ(Verifier::GetCrc32(data, 10, 50), Zlib(data, 10, 50));
    // 60 + 41 = 101 goes one past the 100 bytes.
    EXPECT_THROW(Verifier::GetCrc32(data, 60, 41), std::runtime_error);
    EXPECT_THROW(Verifier::GetCrc32(data, -1, 1), std::runtime_error);

    // Splitting the input at 40 must not change the result, since the object keeps its running
    // value between calls.
    Verifier::Crc32 algorithm;
    algorithm.HashCore(data, 0, 40);
    algorithm.HashCore(data, 40, 60);
    EXPECT_EQ(static_cast<int>(algorithm.HashFinal()), Zlib(data));
}

TEST(UtilityVerifier, StreamWithCodeXorsOnlyThePrefix) {
    auto data = Random(9000, 11);  // spans three read chunks
    std::vector<uint8_t> code{0x5A, 0x01, 0xFF};
    // A negative length means the whole stream, 0 means none of it, and 20000 is cut to the 9000
    // bytes present.
    for (int length : {-1, 0, 1, 5000, 20000}) {
        std::vector<uint8_t> expected = data;
        size_t prefix = length < 0 ? data.size() : std::min<size_t>(static_cast<size_t>(length), data.size());
        for (size_t i = 0; i < prefix; ++i) expected[i] ^= code[i % code.size()];
        // Hashing reads the stream to its end, so each length needs a new one.
        auto s = Stream(data);
        EXPECT_EQ(Verifier::GetCrc32(s, code, length), Zlib(expected)) << length;
    }
    auto s = Stream(data);
    // XOR with 0 changes nothing, so the result equals the plain checksum whatever the length.
    EXPECT_EQ(Verifier::GetCrc32(s, std::vector<uint8_t>{0}, 100), Zlib(data));
    EXPECT_THROW(Verifier::GetCrc32(s, std::vector<uint8_t>{}, 1), std::runtime_error);

    std::vector<uint8_t> out(6, 0xEE);
    Verifier::GetCrc32Bytes(0x01020304, out, 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xEE, 0xEE, 1, 2, 3, 4}));
    // Four bytes from index 3 would end at 7 in a buffer of 6.
    EXPECT_THROW(Verifier::GetCrc32Bytes(1, out, 3), std::runtime_error);
}

// A bit at a time, straight from the definition: reflected polynomial, running value from the seed.
uint32_t BitwiseRunning(const std::vector<uint8_t>& v, uint32_t polynomial, uint32_t seed) {
    // Returns the running value without the final inversion, so callers apply ~ before comparing
    // with HashFinal.
    uint32_t c = seed;
    for (uint8_t b : v) {
        c ^= b;
        // One shift for each bit: when the bit falling out is 1, the polynomial is XORed in.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ polynomial : c >> 1;
    }
    return c;
}

TEST(UtilityVerifier, OtherPolynomialsAndSeedsFollowTheDefinition) {
    std::vector<uint8_t> digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    Verifier::Crc32 castagnoli(0x82F63B78u, 0xFFFFFFFFu);
    castagnoli.HashCore(digits, 0, 9);
    EXPECT_EQ(castagnoli.HashFinal(), 0xE3069283u);  // the check value of CRC-32C

    const auto data = Random(5000, 3);
    struct Case {
        uint32_t polynomial, seed;
    };
    // Seeds other than all ones show that the seed is really used and not replaced by the usual
    // start value.
    for (const Case& c : {Case{Verifier::Crc32::DefaultPolynomial, 0}, Case{Verifier::Crc32::DefaultPolynomial, 0x1234u},
                          Case{0x82F63B78u, 0x5555u}}) {
        Verifier::Crc32 crc(c.polynomial, c.seed);
        crc.HashCore(data, 0, 1234);  // in two pieces: the running value carries over
        crc.HashCore(data, 1234, static_cast<int>(data.size()) - 1234);
        EXPECT_EQ(crc.HashFinal(), ~BitwiseRunning(data, c.polynomial, c.seed)) << std::hex << c.polynomial << c.seed;
        // Initialize goes back to the seed given to the constructor. With no data hashed, the
        // result is just its inverse: 0x1234 gives 0xFFFFEDCB.
        crc.Initialize();
        EXPECT_EQ(crc.HashFinal(), ~c.seed);
    }
}
