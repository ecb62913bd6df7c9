#pragma once
// nginx as a content network for tests and benchmarks: Debian's nginx (scripts/setup-deps) run as a child process
// serving one folder on a free 127.0.0.1 port, with its configuration, prefix and logs in a folder of the caller's;
// the system's nginx service is never touched. Header-only and free of the test framework, so benchmark programs
// include it too.
//
// Threads: one thread drives an instance. Failure: Start answers false when nginx does not accept connections
// within 10 s (the error log says why); nothing throws. Ownership: the instance owns the child; the destructor
// stops it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace ZKTest {

inline constexpr const char* kNginx = "/usr/sbin/nginx";

// True when something accepts a connection on 127.0.0.1:port.
inline bool AcceptsOnLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// A port of 127.0.0.1 that was free a moment ago.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

struct NginxOptions {
    bool accessLog = false;      // <prefix>/access.log, or none
    bool sendfile = false;
    int workerConnections = 1024;
    int slowRate = 0;            // > 0: the same folder also at "/slow/", throttled to this many bytes a second
};

// One nginx serving `root` at "/"; its port is chosen when it is made and kept across restarts.
class Nginx {
public:
    Nginx(std::filesystem::path prefix, std::filesystem::path root, NginxOptions options = {})
        : m_Prefix(std::move(prefix)), m_Root(std::move(root)), m_Options(options) {
        std::filesystem::create_directories(m_Prefix / "temp");
        m_Port = FreeLoopbackPort();
    }
    ~Nginx() { Kill(SIGTERM); }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    int Port() const { return m_Port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    std::string Url(const std::string& path) const { return BaseUrl() + path; }
    std::filesystem::path ErrorLogPath() const { return m_Prefix / "error.log"; }
    std::filesystem::path AccessLogPath() const { return m_Prefix / "access.log"; }

    // Starts it (again, on the same port).
    bool Start() {
        const auto conf = m_Prefix / "nginx.conf";
        const std::string p = m_Prefix.string(), temp = (m_Prefix / "temp").string(), root = m_Root.string();
        std::ofstream out(conf);
        out << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << p << "/nginx.pid;\nerror_log " << p
            << "/error.log warn;\nevents { worker_connections " << m_Options.workerConnections << "; }\nhttp {\n"
            << " access_log " << (m_Options.accessLog ? p + "/access.log" : std::string("off")) << ";\n"
            << " client_body_temp_path " << temp << "/body;\n proxy_temp_path " << temp << "/proxy;\n"
            << " fastcgi_temp_path " << temp << "/fastcgi;\n uwsgi_temp_path " << temp << "/uwsgi;\n"
            << " scgi_temp_path " << temp << "/scgi;\n keepalive_requests 100000;\n"
            << (m_Options.sendfile ? " sendfile on;\n" : "") << " server {\n  listen 127.0.0.1:" << m_Port
            << ";\n  root " << root << ";\n";
        if (m_Options.slowRate > 0)
            out << "  location /slow/ {\n   alias " << root << "/;\n   limit_rate " << m_Options.slowRate << ";\n  }\n";
        out << " }\n}\n";
        out.close();
        const std::string confArg = conf.string(), prefixArg = p + "/", errorArg = p + "/error.log";
        const char* argv[] = {kNginx, "-p", prefixArg.c_str(), "-e", errorArg.c_str(), "-c", confArg.c_str(), nullptr};
        if (posix_spawn(&m_Pid, kNginx, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
        for (int i = 0; i < 1000; ++i) {
            if (AcceptsOnLoopback(m_Port)) return true;
            int status = 0;
            if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;
                return false;
            }
            ::usleep(10 * 1000);
        }
        return false;
    }

    // Ends the child with `signal` and waits for it.
    void Kill(int signal) {
        if (m_Pid <= 0) return;
        ::kill(m_Pid, signal);
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }

private:
    std::filesystem::path m_Prefix, m_Root;
    NginxOptions m_Options;
    int m_Port = 0;
    pid_t m_Pid = -1;
};

}  // namespace ZKTest
