/*
 * Runs bytes through SHA-256, a byte count and, when asked, zlib's CRC-32. Streams go through
 * Update; whole files go through DigestFile, which keeps its own CRC because that may start at an
 * offset while the SHA-256 covers the entire file.
 */
#include "Engine/Bundles/HashStream.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Digest.h"

namespace Engine::Bundles {

namespace {

// zlib's CRC-32 over any length (its length parameter is 32 bits wide).
uint32_t AdvanceCrc(uint32_t crc, const void* data, size_t size) {
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        // At most 1 GiB per call, which fits uInt: 2.5 GiB goes in as 1, 1 and 0.5 GiB, and the
        // running CRC equals that of a single pass.
        const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        crc = static_cast<uint32_t>(crc32(crc, p, chunk));
        p += chunk;
        size -= chunk;
    }
    return crc;
}

}  // namespace

// The SHA-256 is the Engine's one digest implementation.
struct HashStream::Impl {
    Engine::Digest sha256{Engine::Digest::Algorithm::Sha256};
};

// crc32 with a null buffer gives zlib's start value; without the CRC option m_Crc stays at it.
HashStream::HashStream(ECrc crc)
    : m_Impl(std::make_unique<Impl>()), m_Crc(static_cast<uint32_t>(crc32(0, nullptr, 0))), m_WithCrc(crc == ECrc::With) {}
HashStream::~HashStream() = default;

// Whether a CRC is computed stays as the constructor set it.
void HashStream::Reset() {
    m_Impl->sha256.Reset();
    m_Size = 0;
    m_Crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
}

void HashStream::Update(const void* data, size_t size) {
    // Lets an empty view with a null pointer through without touching the digest.
    if (size == 0) return;
    m_Impl->sha256.Update(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
    m_Size += size;
    if (m_WithCrc) m_Crc = AdvanceCrc(m_Crc, data, size);
}

std::string HashStream::Sha256Hex() const { return m_Impl->sha256.PeekHex(); }

std::string HashStream::Sha256Hex(std::string_view bytes) {
    HashStream h;
    h.Update(bytes);
    return h.Sha256Hex();
}

uint32_t HashStream::Crc32(std::string_view bytes) {
    return AdvanceCrc(static_cast<uint32_t>(crc32(0, nullptr, 0)), bytes.data(), bytes.size());
}

namespace {

HashStream::FileDigest DigestFile(const std::filesystem::path& path, uint64_t crcOffset, bool withCrc) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw BundleError("cannot open " + path.string() + ": " + std::strerror(errno));
    HashStream whole(HashStream::ECrc::Without);
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    std::vector<char> buffer(1 << 20);
    uint64_t position = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Copied before close, which may change errno.
            const std::string error = std::strerror(errno);
            ::close(fd);
            throw BundleError("cannot read " + path.string() + ": " + error);
        }
        if (n == 0) break;
        whole.Update(buffer.data(), static_cast<size_t>(n));
        const uint64_t end = position + static_cast<uint64_t>(n);
        // With crcOffset 1,500,000 and full 1,048,576-byte reads, the first block ends before the
        // offset and is left out. In the second, skip is 451,424 and the CRC takes the other
        // 597,152 bytes; later blocks count whole. An offset at or past the end leaves the start
        // value.
        if (withCrc && end > crcOffset) {
            const uint64_t skip = crcOffset > position ? crcOffset - position : 0;
            crc = static_cast<uint32_t>(
                crc32(crc, reinterpret_cast<const Bytef*>(buffer.data() + skip), static_cast<uInt>(n - skip)));
        }
        position = end;
    }
    ::close(fd);
    // The size is the number of bytes actually read, not what the file system reports.
    return HashStream::FileDigest{whole.Size(), withCrc ? crc : 0u, whole.Sha256Hex()};
}

}  // namespace

HashStream::FileDigest HashStream::OfFile(const std::filesystem::path& path, uint64_t crcOffset) {
    return DigestFile(path, crcOffset, true);
}

HashStream::FileDigest HashStream::Sha256OfFile(const std::filesystem::path& path) {
    return DigestFile(path, 0, false);
}

std::string ToHex(std::string_view bytes) {
    return Engine::Digest::ToHex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace Engine::Bundles
