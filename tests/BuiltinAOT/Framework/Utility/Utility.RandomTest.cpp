// The shared generator: ranges and seeding.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Utility/Utility.Random.h"

using ZK::FW::Utility::Random;

// Draws from one shared generator, checks the half-open ranges, then reseeds it and expects the
// same values again.
TEST(UtilityRandom, StaysInRangeAndRepeatsWithASeed) {
    Random::SetSeed(5);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i) {
        int v = Random::GetRandom(3, 7);
        EXPECT_GE(v, 3);
        EXPECT_LT(v, 7);
        first.push_back(v);
        double d = Random::GetRandomDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
        EXPECT_GE(Random::GetRandom(), 0);
        EXPECT_EQ(Random::GetRandom(1), 0);
    }
    Random::SetSeed(5);
    for (int i = 0; i < 50; ++i) {
        // The two unused draws below keep the generator in step with the first loop. GetRandom(1)
        // is not repeated, so the match also relies on it using up no state.
        EXPECT_EQ(Random::GetRandom(3, 7), first[static_cast<size_t>(i)]);
        Random::GetRandomDouble();
        Random::GetRandom();
    }
    // An empty range gives its lower bound; only a reversed one throws.
    EXPECT_EQ(Random::GetRandom(4, 4), 4);
    EXPECT_THROW(Random::GetRandom(5, 4), std::out_of_range);
    EXPECT_THROW(Random::GetRandom(-1), std::out_of_range);
}
