#pragma once
// MD5 and SHA-256 digests over OpenSSL: the one digest implementation of the project's own helpers (the
// utility library's MD5 paths, the framework's helpers). Incremental (Update, then Final) or in one call;
// texts are lowercase hex.
//
// Failures: std::runtime_error when OpenSSL cannot compute the digest. Threads: one object per thread; the
// statics are free to call from any.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Digest {
public:
    enum class Algorithm { Md5, Sha256 };

    explicit Digest(Algorithm algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void Update(std::span<const uint8_t> data);
    void Update(std::string_view text);
    // The digest of everything fed so far; the object starts over afterwards.
    std::vector<uint8_t> Final();
    std::string FinalHex();
    // The digest of everything fed so far, as lowercase hex; the object goes on from there.
    std::string PeekHex() const;
    // Starts over, as if newly constructed.
    void Reset();

    static std::string Md5Hex(std::string_view bytes);
    static std::string Sha256Hex(std::string_view bytes);
    static std::string ToHex(std::span<const uint8_t> bytes);

private:
    Algorithm m_Algorithm;
    void* m_Context;  // EVP_MD_CTX
};

}  // namespace Engine
