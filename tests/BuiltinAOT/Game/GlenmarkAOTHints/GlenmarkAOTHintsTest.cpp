// The vertex records keep the layouts the game's shaders expect.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BuiltinAOT/Game/GlenmarkAOTHints/GlenmarkAOTHints.h"
#include "BuiltinAOT/Game/GlenmarkAOTHints/GlenmarkVertex.h"

using namespace Norvane::Glenmark3;

TEST(GlenmarkVertex, RecordsPackAsTheVertexBuffersExpect) {
    // Three floats of position take 12 bytes. Two floats of texture coordinates bring the line
    // record to 20, and four single bytes bring the place record to 16, with no padding.
    EXPECT_EQ(sizeof(GlenmarkLineVertex), 20u);
    EXPECT_EQ(sizeof(GlenmarkPlaceVertex), 16u);
    std::vector<GlenmarkPlaceVertex> buffer = {{{1, 2, 3}, 10, 20, 30, 40}, {{4, 5, 6}, 50, 60, 70, 80}};
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    float y = 0;
    // The second record starts at byte 16 and its y lies 4 bytes further in. Copying the bytes out
    // avoids reading a float through a pointer of another type.
    std::memcpy(&y, bytes + 16 + 4, sizeof y);
    EXPECT_EQ(y, 5.0f);
    EXPECT_EQ(bytes[12], 10);
    EXPECT_EQ(bytes[16 + 15], 80);
    std::vector<GlenmarkLineVertex> line = {{{0, 0, 0}, {0.25f, 0.75f}}};
    float v = 0;
    // Offset 16 is the 12 bytes of position plus the 4 of the first coordinate.
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(line.data()) + 16, sizeof v);
    EXPECT_EQ(v, 0.75f);
    // The hint methods are harmless if anything ever calls them.
    ZK::Game::GlenmarkAOTHints::EnsureNativeContainerAOT_LineVertex();
    ZK::Game::GlenmarkAOTHints::EnsureNativeContainerAOT_Int();
}
