#include "Engine/LoopbackServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace Engine::LoopbackServer {

namespace {

// The socket of the connection between 127.0.0.1:localPort and remote:remotePort among this process's
// descriptors.
int FindConnectionSocket(int localPort, int remotePort) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end) continue;
        sockaddr_in local{}, peer{};
        socklen_t len = sizeof local;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
            local.sin_family != AF_INET)
            continue;
        len = sizeof peer;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) {
            found = static_cast<int>(fd);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

int Bind(httplib::Server& server, int port) {
    // The listening socket is remembered so that its backlog can be raised once it listens.
    auto listening = std::make_shared<std::atomic<int>>(-1);
    server.set_socket_options([listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening->store(sock);
    });
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) return -1;
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        return -1;
    }
    if (const int sock = listening->load(); sock >= 0) ::listen(sock, kListenBacklog);
    return port;
}

int Listen(httplib::Server& server, int port, std::thread& thread) {
    port = Bind(server, port);
    if (port <= 0) return -1;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    thread = std::thread([&server, ended] {
        server.listen_after_bind();
        ended->store(true);
    });
    // The library's stop does nothing until the accept loop runs, and the loop would then never end: a
    // server stopped at once (a test that never asks it anything) would hang its Stop. So it runs first.
    while (!server.is_running() && !ended->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

void Stop(httplib::Server& server, std::thread& thread) {
    if (!thread.joinable()) return;
    server.stop();
    thread.join();
}

void AbortConnection(int localPort, int remotePort) {
    // Disconnecting a TCP socket (connect with AF_UNSPEC) sends the RST: the library itself always shuts a
    // socket down gracefully before closing it.
    const int fd = FindConnectionSocket(localPort, remotePort);
    if (fd < 0) return;
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    ::connect(fd, &unspec, sizeof unspec);
}

}  // namespace Engine::LoopbackServer
