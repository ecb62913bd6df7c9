/*
 * Computes CRC-32 checksums of byte ranges and streams through one shared algorithm object and,
 * for streams, one shared read buffer. Data is fed with HashCore, possibly in several blocks, and
 * Finish then takes the result and resets the running value, so the next checksum starts from the
 * seed. The form with a code XORs the bytes in the buffer between reading and hashing.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Verifier.h"

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

namespace ZK::FW::Utility {
namespace {

Verifier::Crc32& Algorithm() {
    static Verifier::Crc32 algorithm;
    return algorithm;
}

std::array<uint8_t, Verifier::CachedBytesLength>& CachedBytes() {
    static std::array<uint8_t, Verifier::CachedBytesLength> bytes{};
    return bytes;
}

// Feeds the shared algorithm, gives the checksum and resets the running value.
int Finish() {
    Verifier::Crc32& algorithm = Algorithm();
    uint32_t result = algorithm.HashFinal();
    algorithm.Initialize();
    // The 32 bits are kept as they are, so a checksum with the top bit set is a negative int:
    // 0xCBF43926 becomes -873187034.
    return static_cast<int>(result);
}

}  // namespace

Verifier::Crc32::Crc32() : Crc32(DefaultPolynomial, DefaultSeed) {}

Verifier::Crc32::Crc32(uint32_t polynomial, uint32_t seed)
    : m_Seed(seed), m_Hash(seed), m_ZlibPolynomial(polynomial == DefaultPolynomial) {
    // Entry n is what eight single-bit steps, low bit first, make of the byte n. For n = 128,
    // seven shifts give 1 and the eighth leaves the polynomial itself.
    for (uint32_t n = 0; n < static_cast<uint32_t>(TableLength); ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ polynomial : c >> 1;
        m_Table[n] = c;
    }
}

void Verifier::Crc32::Initialize() { m_Hash = m_Seed; }

// The range is not checked here; callers must pass one that lies inside bytes. Calls accumulate:
// 4096 bytes and then 904 give the same value as 5000 at once.
void Verifier::Crc32::HashCore(std::span<const uint8_t> bytes, int offset, int length) {
    if (length <= 0) return;
    if (m_ZlibPolynomial) {
        // zlib takes and gives the complemented value.
        m_Hash = ~static_cast<uint32_t>(
            crc32_z(~m_Hash & 0xFFFFFFFFul, bytes.data() + offset, static_cast<size_t>(length)));
        return;
    }
    // The low byte of the hash, mixed with the next input byte, picks the entry that replaces
    // eight single-bit steps.
    uint32_t hash = m_Hash;
    for (int i = offset, end = offset + length; i < end; ++i)
        hash = m_Table[(hash ^ bytes[static_cast<size_t>(i)]) & 0xFFu] ^ (hash >> 8);
    m_Hash = hash;
}

uint32_t Verifier::Crc32::HashFinal() const { return ~m_Hash; }

int Verifier::GetCrc32(std::span<const uint8_t> bytes) { return GetCrc32(bytes, 0, static_cast<int>(bytes.size())); }

int Verifier::GetCrc32(std::span<const uint8_t> bytes, int offset, int length) {
    // Checked before anything is fed, so a bad range leaves the shared running value untouched.
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size())
        throw std::runtime_error("Offset or length is invalid.");
    Algorithm().HashCore(bytes, offset, length);
    return Finish();
}

int Verifier::GetCrc32(std::istream& stream) {
    auto& buffer = CachedBytes();
    for (;;) {
        stream.read(reinterpret_cast<char*>(buffer.data()), CachedBytesLength);
        // The count decides, not the stream state, because a short last block also sets the fail
        // bit. A stream of 5000 bytes gives 4096, then 904, then 0, which ends the loop.
        std::streamsize got = stream.gcount();
        if (got <= 0) break;
        Algorithm().HashCore(buffer, 0, static_cast<int>(got));
    }
    // The buffer is static, so without this the stream's data would stay in memory after the call.
    buffer.fill(0);
    return Finish();
}

int Verifier::GetCrc32(std::istream& stream, std::span<const uint8_t> code, int length) {
    if (code.empty()) throw std::runtime_error("Code length is invalid.");
    auto& buffer = CachedBytes();
    const bool wholeStream = length < 0;
    // Counts down across blocks. A length of 0 codes nothing and gives the plain checksum.
    int64_t prefixLeft = wholeStream ? 0 : length;
    size_t codeIndex = 0;
    for (;;) {
        stream.read(reinterpret_cast<char*>(buffer.data()), CachedBytesLength);
        std::streamsize got = stream.gcount();
        if (got <= 0) break;
        // When the prefix ends inside a block, the rest of that block is hashed as read: a length
        // of 5000 codes 904 bytes of the second block.
        for (std::streamsize i = 0; i < got && (wholeStream || prefixLeft > 0); ++i) {
            buffer[static_cast<size_t>(i)] ^= code[codeIndex];
            // The index carries over between blocks, so the code does not restart with each read.
            // With a 3-byte code the second block begins at code[1], since 4096 % 3 = 1.
            codeIndex = (codeIndex + 1) % code.size();
            if (!wholeStream) --prefixLeft;
        }
        Algorithm().HashCore(buffer, 0, static_cast<int>(got));
    }
    buffer.fill(0);
    return Finish();
}

std::vector<uint8_t> Verifier::GetCrc32Bytes(int crc32) {
    std::vector<uint8_t> bytes(4);
    GetCrc32Bytes(crc32, bytes, 0);
    return bytes;
}

void Verifier::GetCrc32Bytes(int crc32, std::span<uint8_t> bytes, int offset) {
    if (offset < 0 || static_cast<size_t>(offset) + 4 > bytes.size()) throw std::runtime_error("Offset or length is invalid.");
    uint32_t v = static_cast<uint32_t>(crc32);
    // Shifting gives the same order whatever the host's byte order: 0x12345678 is stored as 12 34
    // 56 78.
    bytes[static_cast<size_t>(offset)] = static_cast<uint8_t>(v >> 24);
    bytes[static_cast<size_t>(offset) + 1] = static_cast<uint8_t>(v >> 16);
    bytes[static_cast<size_t>(offset) + 2] = static_cast<uint8_t>(v >> 8);
    bytes[static_cast<size_t>(offset) + 3] = static_cast<uint8_t>(v);
}

}  // namespace ZK::FW::Utility
