#pragma once
// Sends a web request through the running player and waits for it on the main thread.
#include <memory>

#include "Engine/Task.h"
#include "Engine/WebRequest.h"

namespace Engine {

// Completes with the request once it is done (whatever its outcome); the request's results are read on the
// main thread. Without a running player it throws std::logic_error.
Task<std::shared_ptr<WebRequest>> SendWebRequest(std::shared_ptr<WebRequest> request);

}  // namespace Engine
