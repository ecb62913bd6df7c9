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

    // Consulted only for a certificate (DER bytes) that already passed the standard validation: accepts it,
    // adding nothing to that validation.
    bool ValidateCertificate(std::span<const uint8_t> certificateData) const;
};

}  // namespace ZK::FW
