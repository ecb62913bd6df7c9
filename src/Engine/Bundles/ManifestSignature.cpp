/*
 * Creates, signs with and checks Ed25519 keys held as PEM text. Each public method turns its PEM
 * into an OpenSSL key through ReadKey or back through WritePem, and the unique_ptr deleters free
 * the OpenSSL objects on every path, exceptions included. Key generation and signing throw on
 * failure, while Verify answers with a BundleResult, as a bad signature is an expected outcome
 * there.
 */
#include "Engine/Bundles/ManifestSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/HashStream.h"

namespace Engine::Bundles {

namespace {
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// Null when the text is not PEM of the wanted kind or holds a key of another algorithm; callers
// turn that into their own error.
KeyPtr ReadKey(const std::string& pem, bool isPrivate) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                              : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    KeyPtr owned(key);
    // A failed parse leaves entries in the thread's OpenSSL error queue, where later OpenSSL calls
    // on this thread could mistake them for their own.
    ERR_clear_error();
    if (owned && EVP_PKEY_get_id(owned.get()) != EVP_PKEY_ED25519) return nullptr;
    return owned;
}

std::string WritePem(EVP_PKEY* key, bool isPrivate) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the private key is written unencrypted and the text is as secret as
    // the key itself.
    const int ok = isPrivate ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                             : PEM_write_bio_PUBKEY(bio.get(), key);
    if (ok != 1) throw BundleError("cannot write an Ed25519 key as PEM");
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer, so the bytes are copied into the string before
    // the BIO is freed on return.
    const long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(len));
}

// The value of a hex digit in either case ('7' gives 7, 'b' and 'B' give 11), or -1 for any other
// character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

ManifestSignature::KeyPair ManifestSignature::GenerateKeyPair() {
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!raw) throw BundleError("cannot generate an Ed25519 key");
    KeyPtr key(raw);
    return KeyPair{WritePem(key.get(), true), WritePem(key.get(), false)};
}

std::string ManifestSignature::PublicKeyOf(const std::string& privateKeyPem) {
    KeyPtr key = ReadKey(privateKeyPem, true);
    if (!key) throw BundleError("the signing key is not an Ed25519 private key in PEM form");
    // The key object holds both halves; writing it as a public key puts out only the public one.
    return WritePem(key.get(), false);
}

std::string ManifestSignature::Sign(const std::string& privateKeyPem, std::string_view data) {
    KeyPtr key = ReadKey(privateKeyPem, true);
    if (!key) throw BundleError("the signing key is not an Ed25519 private key in PEM form");
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    unsigned char sig[64];
    size_t len = sizeof sig;
    // The digest argument is null because Ed25519 does its own hashing, and the data goes in with
    // one call, as OpenSSL offers no piecewise update for it.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        throw BundleError("signing the manifest failed");
    return ToHex(std::string_view(reinterpret_cast<const char*>(sig), len));
}

BundleResult ManifestSignature::Verify(const std::string& publicKeyPem, std::string_view data,
                                      std::string_view signatureText) {
    KeyPtr key = ReadKey(publicKeyPem, false);
    if (!key) return BundleResult::Failure(EBundleFailure::Signature, "the manifest public key is not an Ed25519 public key in PEM form");
    // Just one line feed is dropped: a text ending in "\r\n" still has 129 characters and is
    // refused below.
    if (!signatureText.empty() && signatureText.back() == '\n') signatureText.remove_suffix(1);
    if (signatureText.size() != 128) return BundleResult::Failure(EBundleFailure::Signature, "the manifest signature is not 128 hex characters");
    std::vector<unsigned char> sig(64);
    for (size_t i = 0; i < 64; ++i) {
        const int hi = HexValue(signatureText[2 * i]);
        const int lo = HexValue(signatureText[2 * i + 1]);
        if (hi < 0 || lo < 0) return BundleResult::Failure(EBundleFailure::Signature, "the manifest signature is not 128 hex characters");
        // Two digits make one byte: "a7" gives 10 * 16 + 7 = 167.
        sig[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return BundleResult::Failure(EBundleFailure::Signature, "cannot check the manifest signature");
    // Only 1 means a match; 0 (mismatch) and negative values (other errors) are both refused.
    if (EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size()) != 1) {
        ERR_clear_error();
        return BundleResult::Failure(EBundleFailure::Signature, "the manifest signature does not match the manifest");
    }
    return {};
}

}  // namespace Engine::Bundles
