#pragma once
// Runs the player's web requests over libcurl on one network thread and delivers every completion
// to the main thread through the poster it was given.
//
// Server certificates are always verified against the system's trusted roots (peer and host name);
// the settings can add a CA file, never turn the check off. Redirects are followed (at most 5) and
// only http and https URLs are served. Connections are kept alive and reused between requests.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Engine/WebRequest.h"

namespace Engine {

struct WebRequestSettings {
    // A PEM file of CA certificates trusted in addition to the system's.
    std::optional<std::string> extraCaFile;
    // Connections open at once over all hosts; further requests wait for one.
    int maxConnections = 16;
};

class WebRequestService {
public:
    using Poster = std::function<void(std::function<void()>)>;
    using CompletionHandler = std::function<void(WebRequest&)>;
    using Settings = WebRequestSettings;

    // `postToMainThread` runs the given function later on the main thread; it is called from the
    // network thread (and from Send after shutdown) and must not throw. An unreadable extra CA file
    // throws std::runtime_error; an empty poster or maxConnections < 1 throws std::invalid_argument.
    explicit WebRequestService(Poster postToMainThread, Settings settings = {});
    ~WebRequestService();
    WebRequestService(const WebRequestService&) = delete;
    WebRequestService& operator=(const WebRequestService&) = delete;

    // Queues the request (any thread). When it completes, the poster gets a function that makes the
    // request's final state visible and then calls `onComplete`, both on the main thread. Sending a
    // request twice throws std::logic_error.
    void Send(std::shared_ptr<WebRequest> request, CompletionHandler onComplete = {});

    // Aborts what is in flight or queued (each completes as ConnectionError "Request aborted",
    // delivered through the poster) and stops the network thread. Later sends complete the same way
    // at once. Called by the destructor; calling it again does nothing.
    void Shutdown();

private:
    struct Core;
    std::shared_ptr<Core> m_Core;
};

}  // namespace Engine
