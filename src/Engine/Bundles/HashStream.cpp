#include "Engine/Bundles/HashStream.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Engine/Bundles/BundleTypes.h"

namespace Engine::Bundles {

struct HashStream::Impl {
    EVP_MD_CTX* ctx = nullptr;
    Impl() : ctx(EVP_MD_CTX_new()) {
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw BundleError("SHA-256 is not available");
    }
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

HashStream::HashStream(ECrc crc)
    : m_Impl(std::make_unique<Impl>()), m_Crc(static_cast<uint32_t>(crc32(0, nullptr, 0))), m_WithCrc(crc == ECrc::With) {}
HashStream::~HashStream() = default;

void HashStream::Reset() {
    EVP_DigestInit_ex(m_Impl->ctx, EVP_sha256(), nullptr);
    m_Size = 0;
    m_Crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
}

void HashStream::Update(const void* data, size_t size) {
    if (size == 0) return;
    EVP_DigestUpdate(m_Impl->ctx, data, size);
    m_Size += size;
    if (!m_WithCrc) return;
    const auto* p = static_cast<const Bytef*>(data);
    size_t left = size;
    while (left > 0) {
        const uInt chunk = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
        m_Crc = static_cast<uint32_t>(crc32(m_Crc, p, chunk));
        p += chunk;
        left -= chunk;
    }
}

std::string HashStream::Sha256Hex() const {
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_MD_CTX_copy_ex(copy, m_Impl->ctx);
    EVP_DigestFinal_ex(copy, out, &len);
    EVP_MD_CTX_free(copy);
    return ToHex(std::string_view(reinterpret_cast<const char*>(out), len));
}

std::string HashStream::Sha256Hex(std::string_view bytes) {
    HashStream h;
    h.Update(bytes);
    return h.Sha256Hex();
}

uint32_t HashStream::Crc32(std::string_view bytes) {
    HashStream h;
    h.Update(bytes);
    return h.Crc32();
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
            const std::string error = std::strerror(errno);
            ::close(fd);
            throw BundleError("cannot read " + path.string() + ": " + error);
        }
        if (n == 0) break;
        whole.Update(buffer.data(), static_cast<size_t>(n));
        const uint64_t end = position + static_cast<uint64_t>(n);
        if (withCrc && end > crcOffset) {
            const uint64_t skip = crcOffset > position ? crcOffset - position : 0;
            crc = static_cast<uint32_t>(
                crc32(crc, reinterpret_cast<const Bytef*>(buffer.data() + skip), static_cast<uInt>(n - skip)));
        }
        position = end;
    }
    ::close(fd);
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
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

}  // namespace Engine::Bundles
