#pragma once
// nginx as the content network of a benchmark program: Debian's nginx (scripts/setup-deps) as a child process
// serving one folder on a free 127.0.0.1 port, with its configuration, prefix and logs in a folder of the
// benchmark's own; the system's nginx service is never touched. Include it in one source file of a program.
// Start throws nothing: it answers false (the error log says why). The destructor stops the child.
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

namespace bench_nginx {

constexpr const char* kNginx = "/usr/sbin/nginx";

inline bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

inline int FreePort() {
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

class Nginx {
public:
    Nginx(std::filesystem::path prefix, std::filesystem::path root)
        : m_Prefix(std::move(prefix)), m_Root(std::move(root)) {}
    ~Nginx() {
        if (m_Pid <= 0) return;
        ::kill(m_Pid, SIGTERM);
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    std::filesystem::path ErrorLog() const { return m_Prefix / "error.log"; }

    bool Start() {
        std::filesystem::create_directories(m_Prefix / "temp");
        m_Port = FreePort();
        const std::string p = m_Prefix.string(), temp = (m_Prefix / "temp").string();
        std::ofstream(m_Prefix / "nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << p << "/nginx.pid;\nerror_log " << p
            << "/error.log warn;\nevents { worker_connections 1024; }\nhttp {\n access_log off;\n"
            << " client_body_temp_path " << temp << "/body;\n proxy_temp_path " << temp << "/proxy;\n"
            << " fastcgi_temp_path " << temp << "/fastcgi;\n uwsgi_temp_path " << temp << "/uwsgi;\n"
            << " scgi_temp_path " << temp << "/scgi;\n keepalive_requests 100000;\n sendfile on;\n"
            << " server {\n  listen 127.0.0.1:" << m_Port << ";\n  root " << m_Root.string() << ";\n }\n}\n";
        const std::string conf = (m_Prefix / "nginx.conf").string(), prefixArg = p + "/", errorArg = p + "/error.log";
        const char* argv[] = {kNginx, "-p", prefixArg.c_str(), "-e", errorArg.c_str(), "-c", conf.c_str(), nullptr};
        if (posix_spawn(&m_Pid, kNginx, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
        for (int i = 0; i < 1000; ++i) {
            if (Accepts(m_Port)) return true;
            int status = 0;
            if (::waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;
                return false;
            }
            ::usleep(10 * 1000);
        }
        return false;
    }

private:
    std::filesystem::path m_Prefix, m_Root;
    int m_Port = 0;
    pid_t m_Pid = -1;
};

}  // namespace bench_nginx
