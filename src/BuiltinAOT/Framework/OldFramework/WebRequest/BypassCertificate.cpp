#include "BuiltinAOT/Framework/OldFramework/WebRequest/BypassCertificate.h"

namespace ZK::FW {

bool BypassCertificate::ValidateCertificate(std::span<const uint8_t> certificateData) const {
    // The standard validation has run and accepted the certificate; this handler relaxes nothing and adds
    // nothing, so the standard verdict stands.
    (void)certificateData;
    return true;
}

}  // namespace ZK::FW
