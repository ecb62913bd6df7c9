/*
 * Checks a certificate given as bytes against OpenSSL's default trust locations. Parse() turns the
 * bytes into a leaf and optional intermediates, then ValidateCertificate() loads a new store and
 * runs the chain check on them. Smart pointers free the OpenSSL objects on early returns, and
 * ERR_clear_error() keeps leftovers of failed attempts out of the thread's error queue, where
 * later OpenSSL calls could pick them up.
 */
#include "BuiltinAOT/Framework/OldFramework/WebRequest/BypassCertificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <limits>
#include <memory>

namespace ZK::FW {
namespace {

struct X509Free {
    void operator()(X509* c) const { X509_free(c); }
};
struct StackFree {
    // Frees the certificates along with the stack, so a certificate pushed onto the chain must
    // have no other owner.
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct ContextFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

using CertPtr = std::unique_ptr<X509, X509Free>;

// The certificates in the bytes: one DER certificate (nothing may follow it), or one or more PEM certificates
// (the first the one to validate, the rest intermediates offered for its chain). Empty when unparsable.
bool Parse(std::span<const uint8_t> bytes, CertPtr& leaf, std::unique_ptr<STACK_OF(X509), StackFree>& chain) {
    // The upper bound is there because BIO_new_mem_buf() takes its length as an int.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    const unsigned char* p = bytes.data();
    CertPtr der(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    // d2i_X509() moves p past what it consumed. With one extra byte after a 900-byte certificate,
    // p stops at 900 of 901 and the bytes are tried as PEM instead.
    if (der && p == bytes.data() + bytes.size()) {
        leaf = std::move(der);
        return true;
    }
    ERR_clear_error();
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio) return false;
    CertPtr first(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!first) {
        ERR_clear_error();
        return false;
    }
    chain.reset(sk_X509_new_null());
    if (!chain) return false;
    while (X509* next = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        // A successful push hands the certificate to the stack; after a failed one it still
        // belongs to this loop and must be freed here.
        if (!sk_X509_push(chain.get(), next)) {
            X509_free(next);
            return false;
        }
    }
    ERR_clear_error();  // the end of the PEM data reads as an error
    leaf = std::move(first);
    return true;
}

}  // namespace

bool BypassCertificate::ValidateCertificate(std::span<const uint8_t> certificateData) const {
    CertPtr leaf;
    std::unique_ptr<STACK_OF(X509), StackFree> chain;
    if (!Parse(certificateData, leaf, chain)) return false;
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    // The context borrows the store, leaf and chain, so it is declared last and destroyed first.
    // For DER input the chain is null, meaning no intermediates.
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), chain.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    // Compared with 1 because the call can also return a negative value on error, which would
    // convert to true.
    bool verified = X509_verify_cert(context.get()) == 1;
    ERR_clear_error();
    return verified;
}

}  // namespace ZK::FW
