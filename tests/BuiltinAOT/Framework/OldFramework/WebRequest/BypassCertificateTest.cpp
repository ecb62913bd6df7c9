// BypassCertificate's validation against the system's trust store: a root the store holds passes as DER and as
// PEM; a self-signed certificate it does not hold, garbage and empty bytes do not.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/OldFramework/WebRequest/BypassCertificate.h"
#include "support/LoopbackServer.h"

using ZK::FW::BypassCertificate;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A file that cannot be opened gives an empty string rather than an error, so callers check the
// content before relying on it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// With a null `out`, i2d_X509 allocates the buffer itself and the caller must free it. On failure
// n is not positive and the result is an empty vector.
std::vector<uint8_t> Der(X509* cert) {
    unsigned char* out = nullptr;
    int n = i2d_X509(cert, &out);
    std::vector<uint8_t> der(out, out + (n > 0 ? n : 0));
    OPENSSL_free(out);
    return der;
}

// The first certificate of the system bundle that is valid now, as PEM text; empty when there is none.
std::string TrustedRootPem() {
    std::FILE* f = std::fopen(X509_get_default_cert_file(), "r");
    if (!f) return "";
    std::string pem;
    // The loop ends at the end of the file and also at the first block that does not parse, so
    // later certificates are then not looked at.
    while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
        // X509_cmp_current_time returns 0 when it cannot read the date, which fails both strict
        // comparisons, so such a certificate counts as not valid.
        bool valid = X509_cmp_current_time(X509_get0_notBefore(cert)) < 0 &&
                     X509_cmp_current_time(X509_get0_notAfter(cert)) > 0;
        if (valid) {
            BIO* bio = BIO_new(BIO_s_mem());
            PEM_write_bio_X509(bio, cert);
            char* data = nullptr;
            long n = BIO_get_mem_data(bio, &data);
            // `data` points into the BIO's own memory, so the text must be copied before BIO_free.
            pem.assign(data, static_cast<size_t>(n));
            BIO_free(bio);
        }
        X509_free(cert);
        if (valid) break;
    }
    std::fclose(f);
    return pem;
}

// The BIO reads the bytes of `pem` in place, without a copy. The parsed certificate does not
// depend on the BIO, which can therefore be freed first. Text that holds no certificate gives an
// empty vector.
std::vector<uint8_t> PemToDer(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!cert) return {};
    std::vector<uint8_t> der = Der(cert);
    X509_free(cert);
    return der;
}

}  // namespace

TEST(BypassCertificate, ASelfSignedCertificateOutsideTheTrustStoreIsRefused) {
    ZKTest::LoopbackServer secure(ZKTest::LoopbackServer::Scheme::Https);
    std::string pem = ReadFile(secure.CertificateFile().string());
    // An unreadable file would give empty text, which is refused as well, and the test would pass
    // without having tried a certificate.
    ASSERT_NE(pem.find("BEGIN CERTIFICATE"), std::string::npos);
    BypassCertificate handler;
    EXPECT_FALSE(handler.ValidateCertificate(Bytes(pem)));
    std::vector<uint8_t> der = PemToDer(pem);
    ASSERT_FALSE(der.empty());
    EXPECT_FALSE(handler.ValidateCertificate(der));
}

TEST(BypassCertificate, UnparsableBytesAreRefused) {
    BypassCertificate handler;
    EXPECT_FALSE(handler.ValidateCertificate({}));
    EXPECT_FALSE(handler.ValidateCertificate(Bytes("not a certificate")));
    // Proper PEM markers around a body that is no certificate: the markers alone must not be
    // enough.
    EXPECT_FALSE(handler.ValidateCertificate(Bytes("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")));
    std::string pem = TrustedRootPem();
    // The three checks above need no trust store and have already run when the test is skipped
    // here.
    if (pem.empty()) GTEST_SKIP() << "no valid certificate in " << X509_get_default_cert_file();
    std::vector<uint8_t> der = PemToDer(pem);
    std::vector<uint8_t> cut(der.begin(), der.begin() + static_cast<long>(der.size() / 2));
    EXPECT_FALSE(handler.ValidateCertificate(cut));
    // The next test shows that this root passes unchanged, so only the extra byte can be the cause
    // of the refusal.
    std::vector<uint8_t> trailing = der;
    trailing.push_back(0);
    EXPECT_FALSE(handler.ValidateCertificate(trailing));  // DER with bytes after the certificate
}

TEST(BypassCertificate, ARootOfTheSystemTrustStorePassesAsDerAndAsPem) {
    std::string pem = TrustedRootPem();
    if (pem.empty()) GTEST_SKIP() << "no valid certificate in " << X509_get_default_cert_file();
    BypassCertificate handler;
    EXPECT_TRUE(handler.ValidateCertificate(Bytes(pem)));
    EXPECT_TRUE(handler.ValidateCertificate(PemToDer(pem)));
}
