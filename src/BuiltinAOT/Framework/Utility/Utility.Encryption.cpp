/*
 * XORs byte ranges with a repeating code. The overloads narrow down to the in-place ranged
 * GetSelfXorBytes, which holds the checks and the loop; the copying forms duplicate the input and
 * run it on the duplicate.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Encryption.h"

#include <stdexcept>

namespace ZK::FW::Utility {

std::vector<uint8_t> Encryption::GetQuickXorBytes(std::span<const uint8_t> bytes, std::span<const uint8_t> code) {
    return GetXorBytes(bytes, 0, QuickEncryptLength, code);
}

std::span<uint8_t> Encryption::GetQuickSelfXorBytes(std::span<uint8_t> bytes, std::span<const uint8_t> code) {
    return GetSelfXorBytes(bytes, 0, QuickEncryptLength, code);
}

std::vector<uint8_t> Encryption::GetXorBytes(std::span<const uint8_t> bytes, std::span<const uint8_t> code) {
    return GetXorBytes(bytes, 0, static_cast<int>(bytes.size()), code);
}

std::span<uint8_t> Encryption::GetSelfXorBytes(std::span<uint8_t> bytes, std::span<const uint8_t> code) {
    return GetSelfXorBytes(bytes, 0, static_cast<int>(bytes.size()), code);
}

std::vector<uint8_t> Encryption::GetXorBytes(std::span<const uint8_t> bytes, int startIndex, int length,
                                             std::span<const uint8_t> code) {
    // The whole input is copied, not just the range, so bytes outside the range come back
    // unchanged.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    GetSelfXorBytes(copy, startIndex, length, code);
    return copy;
}

std::span<uint8_t> Encryption::GetSelfXorBytes(std::span<uint8_t> bytes, int startIndex, int length,
                                               std::span<const uint8_t> code) {
    if (code.empty()) throw std::runtime_error("Code length is invalid.");
    // The signs are tested before the casts and the sum is taken in size_t, so two large ints
    // cannot wrap past the check. An empty range at the end, such as start 8 and length 0 over 8
    // bytes, passes.
    if (startIndex < 0 || length < 0 || static_cast<size_t>(startIndex) + static_cast<size_t>(length) > bytes.size())
        throw std::runtime_error("Start index or length is invalid.");
    const size_t codeLength = code.size();
    // Indexing the code by i lets adjacent ranges be processed in separate calls with the same
    // result as one pass.
    for (size_t i = static_cast<size_t>(startIndex), end = i + static_cast<size_t>(length); i < end; ++i)
        bytes[i] ^= code[i % codeLength];
    return bytes;
}

}  // namespace ZK::FW::Utility
