/*
 * Bridges the service's completion callback to an awaitable task: the callback captures the
 * completion source and the request, then resolves the task with that same request whether it
 * succeeded or failed.
 */
#include "Engine/WebRequestAwait.h"

#include "Engine/Player.h"
#include "Engine/WebRequestService.h"

namespace Engine {

Task<std::shared_ptr<WebRequest>> SendWebRequest(std::shared_ptr<WebRequest> request) {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("web requests need a running player");
    TaskCompletionSource<std::shared_ptr<WebRequest>> done;
    player->WebRequests().Send(request, [done, request](WebRequest&) mutable { done.TrySetResult(request); });
    auto wait = done.GetTask();
    co_return co_await wait;
}

}  // namespace Engine
