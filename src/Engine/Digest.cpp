// MD5 and SHA-256 through OpenSSL's EVP interface.
#include "Engine/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace Engine {
namespace {

// Anything other than Md5 selects SHA-256, and NameOf splits the same way, so error texts name the
// method in use.
const EVP_MD* MethodOf(Digest::Algorithm algorithm) {
    return algorithm == Digest::Algorithm::Md5 ? EVP_md5() : EVP_sha256();
}
const char* NameOf(Digest::Algorithm algorithm) { return algorithm == Digest::Algorithm::Md5 ? "MD5" : "SHA-256"; }
EVP_MD_CTX* Ctx(void* context) { return static_cast<EVP_MD_CTX*>(context); }

}  // namespace

Digest::Digest(Algorithm algorithm) : m_Algorithm(algorithm), m_Context(EVP_MD_CTX_new()) {
    if (!m_Context || EVP_DigestInit_ex(Ctx(m_Context), MethodOf(algorithm), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // EVP_MD_CTX_free accepts null, which covers a failed allocation.
        EVP_MD_CTX_free(Ctx(m_Context));
        throw std::runtime_error(std::string(NameOf(algorithm)) + " is not available");
    }
}

Digest::~Digest() { EVP_MD_CTX_free(Ctx(m_Context)); }

void Digest::Update(std::span<const uint8_t> data) {
    // Empty input returns before OpenSSL is called, so the data pointer of an empty span is never
    // passed on.
    if (!data.empty() && EVP_DigestUpdate(Ctx(m_Context), data.data(), data.size()) != 1)
        throw std::runtime_error(std::string(NameOf(m_Algorithm)) + " update failed");
}

void Digest::Update(std::string_view text) {
    Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> Digest::Final() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalizing ends the context's use for updates, so it is initialized again at once with the
    // same algorithm. If that second step fails, the digest just computed is lost to the
    // exception.
    if (EVP_DigestFinal_ex(Ctx(m_Context), digest, &length) != 1 ||
        EVP_DigestInit_ex(Ctx(m_Context), MethodOf(m_Algorithm), nullptr) != 1)
        throw std::runtime_error(std::string(NameOf(m_Algorithm)) + " final failed");
    return std::vector<uint8_t>(digest, digest + length);
}

std::string Digest::FinalHex() { return ToHex(Final()); }

std::string Digest::PeekHex() const {
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalizing a copy leaves the running context open to further updates. The result is kept in
    // a flag so that the copy is freed before any throw.
    const bool ok = copy && EVP_MD_CTX_copy_ex(copy, Ctx(m_Context)) == 1 && EVP_DigestFinal_ex(copy, digest, &length) == 1;
    EVP_MD_CTX_free(copy);
    if (!ok) throw std::runtime_error(std::string(NameOf(m_Algorithm)) + " final failed");
    return ToHex(std::span<const uint8_t>(digest, length));
}

void Digest::Reset() {
    if (EVP_DigestInit_ex(Ctx(m_Context), MethodOf(m_Algorithm), nullptr) != 1)
        throw std::runtime_error(std::string(NameOf(m_Algorithm)) + " reset failed");
}

std::string Digest::Md5Hex(std::string_view bytes) {
    Digest d(Algorithm::Md5);
    d.Update(bytes);
    return d.FinalHex();
}

std::string Digest::Sha256Hex(std::string_view bytes) {
    Digest d(Algorithm::Sha256);
    d.Update(bytes);
    return d.FinalHex();
}

std::string Digest::ToHex(std::span<const uint8_t> bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High nibble first: 0xA7 gives kHex[10] and then kHex[7], so "a7".
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

}  // namespace Engine
