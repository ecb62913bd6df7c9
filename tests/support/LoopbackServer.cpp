/*
 * Runs an httplib server on its own thread and sends every registered HTTP method through one
 * dispatcher, which looks routes up in a list kept here instead of in httplib's own tables. The
 * constructor goes in a fixed order: certificate if needed, server, settings, catch-all routes,
 * bind, thread, then a wait until the server runs. Worker threads share the route list and the
 * stall flag, each under its own mutex, and an atomic request counter. Stopping first frees
 * stalled handlers, then ends the listener and joins its thread.
 */
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace ZKTest {

namespace {

// With these deleters unique_ptr owns the OpenSSL objects, so a failed step that throws halfway
// still frees the key and the certificate.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};

// Turns OpenSSL's result codes into exceptions. Raw pointers not yet owned by anything must be
// freed before a call that can throw.
void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("LoopbackServer: cannot make the test certificate: ") + what);
}

void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Require(extension != nullptr, "extension");
    // Position -1 appends. The certificate stores its own copy, so the local extension is freed
    // whatever the result, before the check can throw.
    int added = X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    Require(added == 1, "add extension");
}

// A self-signed P-256 certificate for 127.0.0.1 and localhost, valid from an hour ago for a day.
// It is its own CA, so trusting its file trusts the server.
std::pair<std::unique_ptr<X509, CertDeleter>, std::unique_ptr<EVP_PKEY, KeyDeleter>> MakeCertificate() {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    Require(key != nullptr, "key");
    std::unique_ptr<X509, CertDeleter> cert(X509_new());
    Require(cert != nullptr, "certificate");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    Require(X509_set_version(cert.get(), 2) == 1, "version");

    unsigned char serial[16];
    Require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // A first byte of 0xFF becomes 0x7F, which keeps the 16-byte big-endian number below 2^127.
    serial[0] &= 0x7F;  // positive
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    Require(number != nullptr, "serial");
    // Writes into the certificate's own serial field and returns that same pointer, so there is
    // nothing to free here.
    ASN1_INTEGER* asn1 = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    Require(asn1 != nullptr, "serial");

    // Both offsets are seconds from now: -3600 and +86400 give a window of 25 hours in all, and
    // the early start tolerates small clock differences.
    Require(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "validity");
    Require(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600) != nullptr, "validity");
    // This is the certificate's internal name, so the entry added next changes the certificate in
    // place. Using the same name as issuer is what makes it self-issued.
    X509_NAME* name = X509_get_subject_name(cert.get());
    Require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0) == 1,
            "name");
    Require(X509_set_issuer_name(cert.get(), name) == 1, "issuer");
    Require(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    // The identifier is a hash of the public key, so the key must already be set.
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Signing comes last because the signature covers all the fields and extensions above. It
    // returns the signature's size, hence the test for more than zero.
    Require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");
    return {std::move(cert), std::move(key)};
}

void WritePem(const std::filesystem::path& path, X509* cert) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr, "open the certificate file");
    bool written = PEM_write_X509(file, cert) == 1;
    // Buffered bytes may only reach the disk here, so a failed close counts as a failed write; the
    // file is closed even when writing failed.
    bool closed = std::fclose(file) == 0;
    Require(written && closed, "write the certificate file");
}

}  // namespace

LoopbackServer::LoopbackServer(Scheme scheme) : m_Scheme(scheme) {
    if (scheme == Scheme::Https) {
        auto [cert, key] = MakeCertificate();
        m_Dir.emplace("zk-loopback");
        m_CertificateFile = *m_Dir / "server-cert.pem";
        WritePem(m_CertificateFile, cert.get());
        // The server takes its own references on the certificate and the key.
        m_Server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    } else {
        m_Server = std::make_unique<httplib::Server>();
    }
    if (!m_Server->is_valid()) throw std::runtime_error("LoopbackServer: the server could not be set up");

    // Enough workers that kept-alive connections of a busy test never starve new ones, and a short
    // keep-alive so that shutting down never waits long on an idle connection.
    m_Server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    m_Server->set_keep_alive_timeout(1);
    m_Server->set_tcp_nodelay(true);

    Handler dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    // httplib also runs Get handlers for HEAD requests, so those reach the dispatcher too.
    m_Server->Get(".*", dispatch);
    m_Server->Post(".*", dispatch);
    m_Server->Put(".*", dispatch);
    m_Server->Patch(".*", dispatch);
    m_Server->Delete(".*", dispatch);
    m_Server->Options(".*", dispatch);

    // Binding before the thread starts makes the port known to the constructor and reports a
    // failure on the caller's thread.
    m_Port = m_Server->bind_to_any_port("127.0.0.1");
    if (m_Port <= 0) throw std::runtime_error("LoopbackServer: cannot bind 127.0.0.1");
    m_Thread = std::thread([this] { m_Server->listen_after_bind(); });
    // stop() only works once the server runs; the socket already listens, so this is quick.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_Server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            m_Thread.detach();
            throw std::runtime_error("LoopbackServer: the server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer() {
    Stop();
}

// The release must come first: a worker hanging in Stall() would otherwise hold up the join. The
// joinable check makes a second call harmless, as when the destructor follows an explicit Stop().
void LoopbackServer::Stop() {
    Release();
    if (m_Thread.joinable()) {
        m_Server->stop();
        m_Thread.join();
    }
}

std::string LoopbackServer::BaseUrl() const {
    return std::string(m_Scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port);
}

// A repeated method and pattern is appended as well, but lookup takes the first match, so the
// later handler is not reached.
LoopbackServer& LoopbackServer::Handle(const std::string& method, const std::string& pattern, Handler handler) {
    std::lock_guard lock(m_RoutesMutex);
    m_Routes.push_back({method, std::regex(pattern), std::move(handler)});
    return *this;
}

LoopbackServer& LoopbackServer::Get(const std::string& pattern, Handler handler) {
    return Handle("GET", pattern, std::move(handler));
}
LoopbackServer& LoopbackServer::Post(const std::string& pattern, Handler handler) {
    return Handle("POST", pattern, std::move(handler));
}
LoopbackServer& LoopbackServer::Put(const std::string& pattern, Handler handler) {
    return Handle("PUT", pattern, std::move(handler));
}
LoopbackServer& LoopbackServer::Delete(const std::string& pattern, Handler handler) {
    return Handle("DELETE", pattern, std::move(handler));
}

// Counts before the lookup, so unmatched paths are included.
void LoopbackServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
    ++m_RequestCount;
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    // The handler is copied out and called after the lock is dropped. Otherwise a stalled handler
    // would block other requests and new routes, and a growing vector could move the route under
    // it.
    Handler handler;
    {
        std::lock_guard lock(m_RoutesMutex);
        for (const auto& route : m_Routes) {
            if (route.method == method && std::regex_match(request.path, route.pattern)) {
                handler = route.handler;
                break;
            }
        }
    }
    if (!handler) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        return;
    }
    handler(request, response);
}

// The predicate covers spurious wake-ups and a release that came before the wait. False means the
// time ran out.
bool LoopbackServer::Stall(std::chrono::milliseconds max) {
    std::unique_lock lock(m_StallMutex);
    return m_StallChanged.wait_for(lock, max, [this] { return m_Released; });
}

void LoopbackServer::Release() {
    {
        std::lock_guard lock(m_StallMutex);
        // Set under the mutex so that a waiter between its check and its sleep cannot miss the
        // notification. Nothing sets it back to false.
        m_Released = true;
    }
    m_StallChanged.notify_all();
}

int LoopbackServer::UnusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("LoopbackServer: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname then reads back the choice.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("LoopbackServer: cannot bind 127.0.0.1");
    }
    ::close(fd);
    // The port is stored in network byte order: 8080 is the bytes 1F 90, which a little-endian
    // machine would read as 0x901F without the conversion.
    return ntohs(address.sin_port);
}

}  // namespace ZKTest
