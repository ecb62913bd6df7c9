#pragma once
#include <string>
#include <string_view>

#include "Engine/Bundles/BundleResult.h"

namespace Engine::Bundles {

// Ed25519 signatures over manifest bytes (OpenSSL EVP). Keys are PEM texts: the packer gets the private
// key from a file or an environment variable, the app package ships the public key. Keys are never logged.
class ManifestSignature {
public:
    struct KeyPair {
        std::string privateKeyPem;
        std::string publicKeyPem;
    };
    static KeyPair GenerateKeyPair();
    // The public key of a private key. Throws BundleError for a key that is not an Ed25519 private key.
    static std::string PublicKeyOf(const std::string& privateKeyPem);
    // The signature as 128 lowercase hex characters. Throws BundleError on a bad key.
    static std::string Sign(const std::string& privateKeyPem, std::string_view data);
    // Success when `signatureText` (hex, optionally followed by a line break) is a valid signature of
    // `data` by the key; else a Signature failure with the reason.
    static BundleResult Verify(const std::string& publicKeyPem, std::string_view data, std::string_view signatureText);
};

}  // namespace Engine::Bundles
