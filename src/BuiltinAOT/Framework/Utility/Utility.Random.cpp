/*
 * Draws values from one shared Mersenne Twister, created and seeded from the clock on first use.
 * SetSeed reseeds that same generator, so the same seed and order of calls repeat the same values
 * within one standard library.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Random.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

namespace ZK::FW::Utility {
namespace {

uint32_t StartSeed() {
    // Ticks of 100 ns since 0001-01-01 UTC.
    constexpr int64_t kTicksAtUnixEpoch = 621355968000000000LL;
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    int64_t ticks = kTicksAtUnixEpoch + std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
    // The low 32 bits wrap about every 429 seconds (2^32 ticks of 100 ns).
    return static_cast<uint32_t>(ticks);
}

std::mt19937& Generator() {
    static std::mt19937 generator(StartSeed());
    return generator;
}

}  // namespace

void Random::SetSeed(int seed) { Generator().seed(static_cast<uint32_t>(seed)); }

int Random::GetRandom() {
    // The distribution includes its upper bound, so the bound is one less to keep the maximum int
    // out.
    std::uniform_int_distribution<int> d(0, std::numeric_limits<int>::max() - 1);
    return d(Generator());
}

int Random::GetRandom(int maxValue) {
    if (maxValue < 0) throw std::out_of_range("'maxValue' must be greater than zero.");
    // 0 must stop here, since the distribution would get the inverted range 0 to -1. For 1 the
    // answer is known and no draw is spent.
    if (maxValue <= 1) return 0;
    std::uniform_int_distribution<int> d(0, maxValue - 1);
    return d(Generator());
}

int Random::GetRandom(int minValue, int maxValue) {
    if (minValue > maxValue) throw std::out_of_range("'minValue' cannot be greater than maxValue.");
    if (minValue == maxValue) return minValue;
    // Inclusive bounds again: 3 and 7 draw from 3 to 6.
    std::uniform_int_distribution<int64_t> d(minValue, static_cast<int64_t>(maxValue) - 1);
    return static_cast<int>(d(Generator()));
}

double Random::GetRandomDouble() {
    std::uniform_real_distribution<double> d(0.0, 1.0);
    double v = d(Generator());
    // Some standard libraries can round a draw up to 1.0; the largest double below 1 then takes
    // its place.
    return v < 1.0 ? v : std::nextafter(1.0, 0.0);
}

void Random::GetRandomBytes(std::span<uint8_t> buffer) {
    // Drawn as int because the standard does not allow uint8_t as the distribution's type.
    std::uniform_int_distribution<int> d(0, 255);
    for (auto& b : buffer) b = static_cast<uint8_t>(d(Generator()));
}

}  // namespace ZK::FW::Utility
