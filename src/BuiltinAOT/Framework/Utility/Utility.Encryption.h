#pragma once
// XOR with a repeating code; the same call encrypts and decrypts. The code index follows the absolute position
// in the array, so a range that starts at 5 uses code byte 5 mod the code length first.
#include <cstdint>
#include <span>
#include <vector>

namespace ZK::FW::Utility {

class Encryption {
public:
    static constexpr int QuickEncryptLength = 220;

    // The first 220 bytes (the array must hold at least that many).
    static std::vector<uint8_t> GetQuickXorBytes(std::span<const uint8_t> bytes, std::span<const uint8_t> code);
    static std::span<uint8_t> GetQuickSelfXorBytes(std::span<uint8_t> bytes, std::span<const uint8_t> code);
    // The whole array: as a new array, or in place.
    static std::vector<uint8_t> GetXorBytes(std::span<const uint8_t> bytes, std::span<const uint8_t> code);
    static std::span<uint8_t> GetSelfXorBytes(std::span<uint8_t> bytes, std::span<const uint8_t> code);
    // A copy of the whole array with the range transformed, or the range transformed in place (giving `bytes`).
    // An empty code throws "Code length is invalid."; a negative start or length, or a range past the end,
    // throws "Start index or length is invalid.".
    static std::vector<uint8_t> GetXorBytes(std::span<const uint8_t> bytes, int startIndex, int length,
                                            std::span<const uint8_t> code);
    static std::span<uint8_t> GetSelfXorBytes(std::span<uint8_t> bytes, int startIndex, int length,
                                              std::span<const uint8_t> code);
};

}  // namespace ZK::FW::Utility
