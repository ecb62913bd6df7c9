#pragma once
// The certificate handler that every web request of the framework carries. The player verifies every server
// certificate the standard way before a handler is consulted — a chain to a root the system trusts (plus the
// player's configured extra CA file), a valid period and a name matching the requested host — and nothing can
// turn that verification off. This handler adds no check of its own and relaxes none: a request accepts
// exactly the certificates that the standard validation accepts, and fails with ConnectionError otherwise.
#include <cstdint>
#include <span>

namespace ZK::FW {

class BypassCertificate {
public:
    // The handler is available on every platform.
    static bool Exist() { return true; }

    // The standard validation of a certificate given as bytes: true exactly when OpenSSL's X509_verify_cert
    // accepts it against the system's trust store (OpenSSL's default paths, with SSL_CERT_FILE/SSL_CERT_DIR):
    // a chain to a trusted root and a valid period at this time. The bytes are one DER certificate, or PEM
    // text of one or more certificates (the first is validated, the others are offered as intermediates of
    // its chain). Anything unparsable, empty bytes included, is refused; a self-signed certificate that the
    // store does not hold is refused. No host name is checked here: the request checks it.
    bool ValidateCertificate(std::span<const uint8_t> certificateData) const;
};

}  // namespace ZK::FW
