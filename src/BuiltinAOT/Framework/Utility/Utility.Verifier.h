#pragma once
// CRC-32 checksums (the reflected CRC-32 of zlib and gzip: polynomial 0xEDB88320, initial value 0xFFFFFFFF,
// final complement). With the default polynomial the running value is advanced by zlib's crc32 (whatever the
// seed: zlib's function is the same table step between a complement on entry and on exit), which works on
// several bytes at once; other polynomials use the 256-entry table one byte at a time. A checksum is an int
// holding the CRC's 32 bits. Main thread: the operations share one algorithm object and one 4096-byte read
// buffer.
#include <array>
#include <cstdint>
#include <istream>
#include <span>
#include <vector>

namespace ZK::FW::Utility {

class Verifier {
public:
    static constexpr int CachedBytesLength = 4096;

    class Crc32 {
    public:
        static constexpr int TableLength = 256;
        static constexpr uint32_t DefaultPolynomial = 0xEDB88320u;
        static constexpr uint32_t DefaultSeed = 0xFFFFFFFFu;

        Crc32();
        Crc32(uint32_t polynomial, uint32_t seed);
        // Sets the running value back to the seed.
        void Initialize();
        void HashCore(std::span<const uint8_t> bytes, int offset, int length);
        // The complement of the running value (the running value is kept).
        uint32_t HashFinal() const;

    private:
        uint32_t m_Seed;
        std::array<uint32_t, TableLength> m_Table;
        uint32_t m_Hash;
        bool m_ZlibPolynomial;  // the default polynomial: zlib computes the steps
    };

    static int GetCrc32(std::span<const uint8_t> bytes);
    // A negative offset or length, or a range past the end, throws "Offset or length is invalid.".
    static int GetCrc32(std::span<const uint8_t> bytes, int offset, int length);
    // The checksum of the rest of the stream.
    static int GetCrc32(std::istream& stream);
    // The checksum of the rest of the stream with its first `length` bytes (all of it for a negative length)
    // XORed with the repeating code. An empty code throws "Code length is invalid.".
    static int GetCrc32(std::istream& stream, std::span<const uint8_t> code, int length);
    // The four bytes of the checksum, most significant first.
    static std::vector<uint8_t> GetCrc32Bytes(int crc32);
    // A negative offset or fewer than 4 bytes from it throws "Offset or length is invalid.".
    static void GetCrc32Bytes(int crc32, std::span<uint8_t> bytes, int offset = 0);
};

}  // namespace ZK::FW::Utility
