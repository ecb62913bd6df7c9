#pragma once
// What the development servers (content network, gate) share about their sockets: they listen on
// 127.0.0.1 only, on a given or a free port, with a backlog that lets many parallel clients connect at once,
// and a scripted fault can abort one connection with a TCP reset. Any thread.
#include <thread>

namespace httplib {
class Server;
}

namespace Engine::LoopbackServer {

// Connections waiting to be accepted (the kernel caps it at somaxconn); the HTTP library's own is 5, which
// makes parallel clients wait a second for a retried connect.
inline constexpr int kListenBacklog = 1024;

// Binds `server` to 127.0.0.1:`port` (a free port when 0) with the backlog above; answers the port, or -1
// when it cannot bind. Call before any other socket option is set on `server` (this sets them).
int Bind(httplib::Server& server, int port);

// Binds as above and runs the server's accept loop on `thread`, returning once the loop runs (so that a
// `Stop` right after always ends it); answers the port, or -1 when it cannot bind.
int Listen(httplib::Server& server, int port, std::thread& thread);

// Stops a server that `Listen` started and joins its thread; nothing when it never started.
void Stop(httplib::Server& server, std::thread& thread);

// Aborts the TCP connection between 127.0.0.1:`localPort` and the peer's `remotePort` with a RST at once.
// The connection must be one this process serves (a handler's own): its descriptor stays valid for the
// server, which closes it as usual. Nothing happens when no such connection is found.
void AbortConnection(int localPort, int remotePort);

}  // namespace Engine::LoopbackServer
