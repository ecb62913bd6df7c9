// The Engine layer's gzip and digests: known digests, incremental use, gzip round trips over members and
// pieces, and the errors of data that is not gzip or ends too soon.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "Engine/Digest.h"
#include "Engine/Gzip.h"

using Engine::Digest;
using Engine::Gzip;

TEST(Digest, KnownValuesAndIncrementalUse) {
    EXPECT_EQ(Digest::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Digest::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Digest::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    Digest d(Digest::Algorithm::Sha256);
    d.Update("a");
    d.Update("bc");
    EXPECT_EQ(d.FinalHex(), Digest::Sha256Hex("abc"));
    d.Update("abc");  // starts over after Final
    EXPECT_EQ(d.FinalHex(), Digest::Sha256Hex("abc"));

    // A peek reads the digest so far and the stream goes on; a reset starts over.
    d.Update("ab");
    EXPECT_EQ(d.PeekHex(), Digest::Sha256Hex("ab"));
    d.Update("c");
    EXPECT_EQ(d.PeekHex(), Digest::Sha256Hex("abc"));
    d.Reset();
    d.Update("xyz");
    EXPECT_EQ(d.FinalHex(), Digest::Sha256Hex("xyz"));
}

TEST(Gzip, RoundTripsMembersAndPiecesAndRefusesBadData) {
    std::mt19937 rng(5);
    std::vector<uint8_t> plain(200000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i % 7 == 0 ? rng() : 'a' + i % 5);

    std::vector<uint8_t> packed = Gzip::Compress(plain);
    ASSERT_GT(packed.size(), 10u);
    EXPECT_EQ(packed[0], 0x1f);
    EXPECT_EQ(packed[1], 0x8b);
    EXPECT_EQ(Gzip::Decompress(packed), plain);
    EXPECT_TRUE(Gzip::Decompress({}).empty());

    // zlib itself reads what we write.
    z_stream zs{};
    ASSERT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
    std::vector<uint8_t> out(plain.size() + 1);
    zs.next_in = packed.data();
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(zs.total_out, plain.size());
    inflateEnd(&zs);

    // Two members back to back, fed in odd pieces.
    std::vector<uint8_t> two = packed;
    std::vector<uint8_t> second = Gzip::Compress(std::vector<uint8_t>{'x', 'y'});
    two.insert(two.end(), second.begin(), second.end());
    std::vector<uint8_t> got;
    Gzip::Reader reader([&](const uint8_t* p, size_t n) { got.insert(got.end(), p, p + n); });
    for (size_t at = 0; at < two.size(); at += 777)
        reader.Feed(std::span(two).subspan(at, std::min<size_t>(777, two.size() - at)));
    EXPECT_TRUE(reader.Complete());
    std::vector<uint8_t> expected = plain;
    expected.push_back('x');
    expected.push_back('y');
    EXPECT_EQ(got, expected);

    std::vector<uint8_t> truncated(packed.begin(), packed.end() - 5);
    try {
        Gzip::Decompress(truncated);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "gzip: the data ends before the end of the stream");
    }
    std::vector<uint8_t> garbage = packed;
    garbage.insert(garbage.end(), {'n', 'o', 't', ' ', 'g', 'z'});
    EXPECT_THROW(Gzip::Decompress(garbage), std::runtime_error);
    EXPECT_THROW(Gzip::Decompress(std::vector<uint8_t>{'p', 'l', 'a', 'i', 'n'}), std::runtime_error);
}
