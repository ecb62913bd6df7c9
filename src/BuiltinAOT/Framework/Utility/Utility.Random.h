#pragma once
// Pseudo-random numbers from one shared generator, seeded at start-up with the low 32 bits of the current UTC
// time in 100-nanosecond ticks. Main thread: the generator is not locked.
#include <cstdint>
#include <span>

namespace ZK::FW::Utility {

class Random {
public:
    static void SetSeed(int seed);
    // 0 <= result < INT32_MAX.
    static int GetRandom();
    // 0 <= result < maxValue (0 for a maxValue of 0); a negative maxValue throws std::out_of_range.
    static int GetRandom(int maxValue);
    // minValue <= result < maxValue (minValue when they are equal); minValue > maxValue throws std::out_of_range.
    static int GetRandom(int minValue, int maxValue);
    // 0 <= result < 1.
    static double GetRandomDouble();
    static void GetRandomBytes(std::span<uint8_t> buffer);
};

}  // namespace ZK::FW::Utility
