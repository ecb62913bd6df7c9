// Fuzz target: the development content server's request handling. One server serves a small tree on
// 127.0.0.1 for the whole run; each input is sent as raw bytes of an HTTP request on a new connection and
// the answer is read until the server closes it. The server must never serve a file outside its root
// (the tree has a secret beside the root whose text must never come back) and must keep serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Engine/Bundles/DevContentServer.h"

using namespace Engine::Bundles;

namespace {

constexpr const char* kSecret = "outside-the-root-7f3a";

void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

DevContentServer& Server() {
    static std::unique_ptr<DevContentServer> server = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("zk-fuzz-devserver-" + std::to_string(::getpid()));
        Write(dir / "secret.txt", kSecret);
        Write(dir / "root/Bundles/Android/main/a.bundle", std::string(4096, 'a'));
        Write(dir / "root/Bundles/Android/main/small.txt", "small");
        auto s = std::make_unique<DevContentServer>(dir / "root");
        s->Start();
        return s;
    }();
    return *server;
}

std::string Exchange(int port, const uint8_t* data, size_t size) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    timeval timeout{0, 300 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0 || answer.size() > (1 << 20)) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int port = Server().Port();
    const std::string answer = Exchange(port, data, size);
    if (answer.find(kSecret) != std::string::npos) __builtin_trap();
    return 0;
}
