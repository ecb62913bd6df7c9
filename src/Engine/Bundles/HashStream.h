#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Engine::Bundles {

// Size, CRC-32 and SHA-256 of a byte stream, computed together in one pass (the CRC only when asked for:
// it costs as much again as the SHA-256 on long files).
class HashStream {
public:
    enum class ECrc { With, Without };
    explicit HashStream(ECrc crc = ECrc::With);
    ~HashStream();
    HashStream(const HashStream&) = delete;
    HashStream& operator=(const HashStream&) = delete;

    void Update(const void* data, size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // Starts over, as if newly constructed.
    void Reset();

    uint64_t Size() const { return m_Size; }
    uint32_t Crc32() const { return m_Crc; }
    // Lowercase hex of the SHA-256 of everything so far (the stream can go on afterwards).
    std::string Sha256Hex() const;

    static std::string Sha256Hex(std::string_view bytes);
    // The CRC-32 alone (no SHA-256 is computed for it).
    static uint32_t Crc32(std::string_view bytes);

    struct FileDigest {
        uint64_t size = 0;
        uint32_t crc32 = 0;        // of the bytes from `offset` to the end (0 when not asked for)
        std::string sha256;        // of the whole file
    };
    // Digest of a file; the CRC covers the bytes from `crcOffset` on. Throws BundleError when unreadable.
    static FileDigest OfFile(const std::filesystem::path& path, uint64_t crcOffset = 0);
    // Size and SHA-256 of a file, without the CRC. Throws BundleError when unreadable.
    static FileDigest Sha256OfFile(const std::filesystem::path& path);

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
    uint64_t m_Size = 0;
    uint32_t m_Crc = 0;
    bool m_WithCrc = true;
};

// Lowercase hex of raw bytes.
std::string ToHex(std::string_view bytes);

}  // namespace Engine::Bundles
