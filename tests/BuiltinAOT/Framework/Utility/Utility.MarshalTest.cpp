// Structures through the cached native block.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Utility/Utility.Marshal.h"

using ZK::FW::Utility::Marshal;

namespace {
// Copies plain structures to and from byte vectors, with a shared native block that grows on
// demand and stays until freed. Because the block's size is static state, the tests free it around
// their work. The structure test also checks offsets and the message for each refused argument.
struct Header {
    int32_t id;
    float scale;
    uint8_t flags[4];
};
}  // namespace

TEST(UtilityMarshal, BlockGrowsInSteps) {
    // An earlier user may have left a block behind, and the sizes below count from zero.
    Marshal::FreeCachedHGlobal();
    EXPECT_EQ(Marshal::CachedHGlobalSize(), 0);
    Marshal::EnsureCachedHGlobalSize(1);
    EXPECT_EQ(Marshal::CachedHGlobalSize(), 4096);
    // One byte over 4096 rounds up to the next multiple, 8192.
    Marshal::EnsureCachedHGlobalSize(4097);
    EXPECT_EQ(Marshal::CachedHGlobalSize(), 8192);
    // A smaller request keeps the larger block; only freeing brings the size down.
    Marshal::EnsureCachedHGlobalSize(10);
    EXPECT_EQ(Marshal::CachedHGlobalSize(), 8192);
    EXPECT_THROW(Marshal::EnsureCachedHGlobalSize(-1), std::runtime_error);
    Marshal::FreeCachedHGlobal();
    EXPECT_EQ(Marshal::CachedHGlobalSize(), 0);
}

TEST(UtilityMarshal, StructuresRoundTripAndChecksRefuseShortBuffers) {
    Header h{42, 1.5f, {1, 2, 3, 4}};
    std::vector<uint8_t> bytes = Marshal::StructureToBytes(h);
    ASSERT_EQ(bytes.size(), sizeof(Header));
    Header back = Marshal::BytesToStructure<Header>(bytes);
    EXPECT_EQ(back.id, 42);
    EXPECT_EQ(back.scale, 1.5f);
    EXPECT_EQ(back.flags[3], 4);

    // Exactly enough room for the structure at offset 3, so offset 4 below is one byte short for
    // both writing and reading.
    std::vector<uint8_t> wide(sizeof(Header) + 3, 0xCC);
    Marshal::StructureToBytes(h, wide, 3);
    EXPECT_EQ(wide[0], 0xCC);
    EXPECT_EQ(Marshal::BytesToStructure<Header>(wide, 3).id, 42);
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { Marshal::StructureToBytes(h, wide, 4); }), "Result length is not enough.");
    EXPECT_EQ(message([&] { Marshal::StructureToBytes(h, wide, -1); }), "Start index is invalid.");
    // With no buffer, the -1 is taken as the structure size, not as a start index, hence the other
    // message.
    EXPECT_EQ(message([&] { Marshal::StructureToBytes(h, -1); }), "Structure size is invalid.");
    EXPECT_EQ(message([&] { Marshal::BytesToStructure<Header>(wide, 4); }), "Buffer length is not enough.");
    Marshal::FreeCachedHGlobal();
}
