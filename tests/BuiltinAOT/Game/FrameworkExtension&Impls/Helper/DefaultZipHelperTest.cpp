// The default gzip helper, read back by zlib's own gzip reader, and the zip wrappers over it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>

#include "BuiltinAOT/Framework/Utility/Utility.Zip.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultZipHelper.h"
#include "support/TempDir.h"

using ZK::FW::Utility::Zip;
using ZK::Game::DefaultZipHelper;

namespace {

// Compresses and decompresses through in-memory streams and arrays, and uses zlib's own gzip
// reader as an independent judge of the output. Memory gives a binary stream that can be read and
// written, Bytes turns text into an array, and Noise supplies repeatable test data. The first
// tests call DefaultZipHelper directly, where failure is a false result. The last goes through the
// static Zip wrappers, which need a helper installed and return optional arrays.
std::stringstream Memory(const std::string& initial = {}) {
    std::stringstream s(std::ios::in | std::ios::out | std::ios::binary);
    s << initial;
    return s;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The fixed seed makes each run use the same bytes. Every third byte is random and the others
// follow a short letter cycle, for example 'b' at 1, 'c' at 2 and 'e' at 4, so the data shrinks
// but not to almost nothing.
std::vector<uint8_t> Noise(size_t n) {
    std::mt19937 rng(7);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i % 3 == 0 ? rng() : 'a' + i % 5);
    return v;
}

// zlib's gzip reader over a file holding the member.
std::string GunzipWithZlib(const ZKTest::TempDir& dir, const std::string& member) {
    // gzopen works on a path, so the member has to be written to disk first.
    auto path = dir.Write("member.gz", member);
    gzFile f = gzopen(path.c_str(), "rb");
    std::string out;
    char buf[1024];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    gzclose(f);
    return out;
}

}  // namespace

TEST(DefaultZipHelper, EmptyInputGivesOneMemberWithTheStampedTimeField) {
    DefaultZipHelper helper;
    auto out = Memory();
    std::vector<uint8_t> none;
    ASSERT_TRUE(helper.Compress(none, 0, 0, out));
    std::string member = out.str();
    // A gzip member has at least a 10-byte header and an 8-byte trailer. The check also keeps the
    // reads below within the string.
    ASSERT_GE(member.size(), 18u);
    EXPECT_EQ(static_cast<uint8_t>(member[0]), 0x1f);
    EXPECT_EQ(static_cast<uint8_t>(member[1]), 0x8b);
    // Bytes 4 to 7 hold gzip's time field, which the helper fills with these fixed values instead
    // of a clock time.
    EXPECT_EQ(member.substr(4, 4), std::string("\x19\x86\x02\x20", 4));

    auto back = Memory();
    EXPECT_TRUE(helper.Decompress(Bytes(member), 0, static_cast<int>(member.size()), back));
    EXPECT_TRUE(back.str().empty());
}

TEST(DefaultZipHelper, RoundTripsThroughArraysAndStreamsAndZlibReadsIt) {
    ZKTest::TempDir dir;
    DefaultZipHelper helper;
    const std::vector<uint8_t> data = Noise(20000);  // several 4096-byte chunks
    const std::string text(data.begin(), data.end());

    auto fromArray = Memory();
    ASSERT_TRUE(helper.Compress(data, 0, static_cast<int>(data.size()), fromArray));
    auto input = Memory(text);
    auto fromStream = Memory();
    ASSERT_TRUE(helper.Compress(input, fromStream));
    // Both inputs must give the same bytes. That can only be asked because the time field does not
    // change from run to run.
    EXPECT_EQ(fromArray.str(), fromStream.str());
    EXPECT_EQ(GunzipWithZlib(dir, fromArray.str()), text);

    auto viaStream = Memory();
    auto compressed = Memory(fromArray.str());
    ASSERT_TRUE(helper.Decompress(compressed, viaStream));
    EXPECT_EQ(viaStream.str(), text);

    // A sub-range, and two members back to back.
    auto part = Memory();
    // Takes bytes 100 to 149. Gzip allows members to follow one another, so decompressing two
    // copies must continue after the first one ends and give 100 bytes.
    ASSERT_TRUE(helper.Compress(data, 100, 50, part));
    std::string twice = part.str() + part.str();
    auto both = Memory();
    ASSERT_TRUE(helper.Decompress(Bytes(twice), 0, static_cast<int>(twice.size()), both));
    EXPECT_EQ(both.str(), text.substr(100, 50) + text.substr(100, 50));
}

TEST(DefaultZipHelper, HeaderRewriteKeepsBytesTheStreamAlreadyHad) {
    ZKTest::TempDir dir;
    DefaultZipHelper helper;
    auto out = Memory("PREFIX");
    out.seekp(0, std::ios::end);
    auto data = Bytes("hello hello hello");
    ASSERT_TRUE(helper.Compress(data, 0, static_cast<int>(data.size()), out));
    std::string all = out.str();
    ASSERT_EQ(all.substr(0, 6), "PREFIX");
    // The member starts at 6, so its time field is at 10. A rewrite at position 4 of the whole
    // stream would overwrite the "IX" of the prefix and the member's first two bytes.
    EXPECT_EQ(all.substr(6 + 4, 4), std::string("\x19\x86\x02\x20", 4));
    EXPECT_EQ(GunzipWithZlib(dir, all.substr(6)), "hello hello hello");
}

TEST(DefaultZipHelper, FailuresAnswerFalse) {
    DefaultZipHelper helper;
    std::vector<uint8_t> six{1, 2, 3, 4, 5, 6};
    auto out = Memory();
    // Offset 2 plus length 5 is 7, one past the six bytes. This and the negative values are
    // refused before anything is written, as the empty stream shows.
    EXPECT_FALSE(helper.Compress(six, 2, 5, out));
    EXPECT_FALSE(helper.Compress(six, -1, 1, out));
    EXPECT_FALSE(helper.Decompress(six, 0, -1, out));
    EXPECT_TRUE(out.str().empty());

    auto notGzip = Bytes("this is not a gzip stream at all");
    EXPECT_FALSE(helper.Decompress(notGzip, 0, static_cast<int>(notGzip.size()), out));
    auto stream = Memory("this is not a gzip stream either");
    EXPECT_FALSE(helper.Decompress(stream, out));

    auto good = Memory();
    auto data = Noise(3000);
    ASSERT_TRUE(helper.Compress(data, 0, static_cast<int>(data.size()), good));
    // Cuts into the 8-byte trailer only, so the compressed data is whole but its closing check is
    // incomplete. That must still count as a failure.
    std::string truncated = good.str().substr(0, good.str().size() - 5);
    auto sink = Memory();
    EXPECT_FALSE(helper.Decompress(Bytes(truncated), 0, static_cast<int>(truncated.size()), sink));
}

TEST(UtilityZip, WrappersCheckArgumentsAndGiveArrays) {
    Zip::SetZipHelper(nullptr);
    std::vector<uint8_t> data = Noise(500);
    try {
        Zip::Compress(data);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Zip helper is invalid.");
    }
    Zip::SetZipHelper(std::make_shared<DefaultZipHelper>());
    try {
        // 10 + 491 = 501, one more than the 500 bytes there are. Bad arguments and a missing
        // helper throw, whereas data that is not gzip gives an empty optional further down.
        Zip::Compress(data, 10, 491);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Offset or length is invalid.");
    }
    auto compressed = Zip::Compress(data);
    ASSERT_TRUE(compressed.has_value());
    auto back = Zip::Decompress(*compressed);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, data);
    EXPECT_FALSE(Zip::Decompress(data).has_value());
    auto input = Memory(std::string(data.begin(), data.end()));
    // The stream wrapper must return the same bytes as the array wrapper for the same content.
    EXPECT_EQ(Zip::Compress(input), compressed);
    Zip::SetZipHelper(nullptr);
}
