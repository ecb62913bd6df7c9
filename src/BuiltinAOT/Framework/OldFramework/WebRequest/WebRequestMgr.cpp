/*
 * Turns string arguments into engine web requests, waits for them in coroutines and converts the
 * final request state into a result object or callback arguments. The routine forms go through
 * SendAndWait with the manager's destroy token, so cancelling that token ends them before their
 * callback. The awaitable PostJson takes no token and catches the exceptions of its wait, folding
 * them into its result. The routine forms check for a running player in the calling function,
 * before the coroutine is created, so that fault reaches the caller directly.
 */
#include "BuiltinAOT/Framework/OldFramework/WebRequest/WebRequestMgr.h"

#include <memory>
#include <stdexcept>
#include <string_view>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Utility/Utility.Text.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/WebRequestAwait.h"
#include "Engine/WebRequestService.h"

namespace ZK::FW {
namespace {

using Engine::WebRequest;
using Request = std::shared_ptr<WebRequest>;

constexpr int kPostTimeoutSeconds = 10;

Engine::Player& RequirePlayer() {
    Engine::Player* player = Engine::Player::Current();
    if (!player) throw std::logic_error("web requests need a running player");
    return *player;
}

Request MakeJsonRequest(const std::string& url, const std::string& data, int timeOut) {
    auto request = WebRequest::Create(url, "POST");
    if (!data.empty()) request->SetUploadBody(std::string_view(data));
    request->SetRequestHeader("Content-Type", "application/json;charset=utf-8");
    request->DownloadToMemory();
    request->SetTimeout(timeOut);
    return request;
}

// The callback forms' error text: empty for Success; otherwise the request's error, or "http error: {code}"
// when it gave none, so that a failure never reads as success.
std::string CallbackError(const WebRequest& request) {
    // The result decides success, not the text. An error that is present but empty counts as
    // missing: a failed request with status 404 and no text yields "http error: 404", and one that
    // got no response yields "http error: 0".
    if (request.Result() == Engine::WebRequestResult::Success) return {};
    if (request.Error() && !request.Error()->empty()) return *request.Error();
    return Utility::Text::Format("http error: {0}", request.ResponseCode());
}

// Sends the request and waits for its completion; when the token is cancelled (the manager is destroyed) or
// the player shuts down, the request is aborted and the wait ends with OperationCanceledException.
Engine::Task<> SendAndWait(Request request, Engine::CancellationToken token) {
    // Sending stays outside the try block: if it throws, there is no wait to end and Abort is not
    // called.
    RequirePlayer().WebRequests().Send(request);
    try {
        // The predicate captures its own shared_ptr, so the request stays alive for as long as the
        // wait can poll it.
        auto done = Engine::WaitUntil([request] { return request->IsDone(); }, token);
        co_await done;
    } catch (...) {
        request->Abort();
        // Rethrowing leaves the calling routine at its co_await, which is why its callback line is
        // never reached after a cancellation.
        throw;
    }
}

// The strings are taken by value because the coroutine frame must own them: url is read again
// after the suspension, when a caller's reference could already dangle.
Engine::Task<WebRequestMgr::WebRequestResult> PostJsonAwaitable(std::string url, std::string data, int timeOut,
                                                                uint64_t maxResponseBytes) {
    RequirePlayer();
    Request request = MakeJsonRequest(url, data, timeOut);
    request->SetMaxResponseBytes(maxResponseBytes);
    std::optional<std::string> interruption;
    try {
        auto send = Engine::SendWebRequest(request);
        co_await send;
    } catch (const std::exception& e) {
        Log::Info("Exception occurred while sending request: {0}", std::string_view(e.what()));
        interruption = e.what();
    }
    WebRequestMgr::WebRequestResult result;
    // Checked even after an exception: a request that finished anyway reports its real outcome,
    // and the exception's text then appears only in the log.
    if (request->IsDone()) {
        result.Result = request->Result();
        result.ErrorDescription = request->Error();
        result.ResponseCode = request->ResponseCode();
        result.ResponseContent = request->Text();
    } else {
        // Still unfinished, so the request is stopped here. ResponseCode and ResponseContent keep
        // their defaults, 0 and empty.
        request->Abort();
        result.Result = Engine::WebRequestResult::ConnectionError;
        result.ErrorDescription = interruption.value_or("Request aborted");
    }
    if (!result.Success())
        Log::Info("NetworkManager PostJson err, url: {0}, errType:{1}, error: {2}, responseCode:{3}", url,
                  std::string_view(Engine::ToString(result.Result)), result.ErrorDescription.value_or(std::string()),
                  result.ResponseCode);
    co_return result;
}

Engine::Task<> PostJsonRoutine(std::string url, std::string json, int timeout, Engine::CancellationToken token,
                               WebRequestMgr::StatusCodeCallback callback) {
    Request request = MakeJsonRequest(url, json, timeout);
    auto wait = SendAndWait(request, token);
    co_await wait;
    std::string error = CallbackError(*request);
    if (!error.empty())
        Log::Info("NetworkManager post err, url: {0}, code: {1}, err: {2}", url, request->ResponseCode(),
                  request->Error().value_or(std::string()));
    // The body is passed on failure too, so a callback must test the error text, not whether the
    // body is empty.
    callback(error, request->Text(), request->ResponseCode());
}

// "a=1&&b=x=y" gives a with "1", skips the empty piece, then gives b with "x=y". Nothing is
// decoded here: "%20" reaches AddField as those three characters.
Engine::WebForm ParseForm(std::string_view data) {
    Engine::WebForm form;
    size_t start = 0;
    // start may equal the size, as after a trailing "&": with "a=1&" the second pass starts at 4,
    // finds an empty piece and sets start to 5, which ends the loop.
    while (start <= data.size()) {
        size_t end = data.find('&', start);
        if (end == std::string_view::npos) end = data.size();
        std::string_view piece = data.substr(start, end - start);
        if (!piece.empty()) {
            size_t equals = piece.find('=');
            if (equals == std::string_view::npos)
                form.AddField(std::string(piece), std::string());
            else
                form.AddField(std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1)));
        }
        start = end + 1;
    }
    return form;
}

Engine::Task<> PostRoutine(std::string url, std::string data, Engine::CancellationToken token,
                           WebRequestMgr::Callback callback) {
    Request request = WebRequest::PostForm(url, ParseForm(data));
    request->SetTimeout(kPostTimeoutSeconds);
    auto wait = SendAndWait(request, token);
    co_await wait;
    std::string error = CallbackError(*request);
    if (!error.empty()) Engine::Debug::Log(error);
    callback(error, request->Text());
}

Engine::Task<> GetAndSaveFileRoutine(std::string remoteUrl, std::string savePath, Engine::CancellationToken token,
                                     WebRequestMgr::SaveFileCallback callback) {
    Request request = WebRequest::Get(remoteUrl);
    request->DownloadToFile(savePath);
    auto wait = SendAndWait(request, token);
    co_await wait;
    // Failure reaches the callback only as false; the request's error text is neither passed on
    // nor logged.
    if (callback) callback(request->Result() == Engine::WebRequestResult::Success, remoteUrl, savePath);
}

// Takes a bool so that both callback types can share it. Callers must run it before moving the
// callback away.
void RequireCallback(bool present) {
    if (!present) throw std::runtime_error("Callback is invalid.");
}

}  // namespace

WebRequestMgr::WebRequestMgr() = default;
WebRequestMgr::~WebRequestMgr() = default;

Engine::Task<WebRequestMgr::WebRequestResult> WebRequestMgr::PostJson(std::string url, std::string data, int timeOut,
                                                                      uint64_t maxResponseBytes) {
    // The coroutine is a free function that receives no pointer to the manager, so its task does
    // not depend on this object.
    return PostJsonAwaitable(std::move(url), std::move(data), timeOut, maxResponseBytes);
}

void WebRequestMgr::PostJson(std::string url, std::string jsonParam, Callback callback, int customTimeout) {
    RequireCallback(static_cast<bool>(callback));
    RequirePlayer();
    // The wrapper drops the status code, which lets both callback signatures share
    // PostJsonRoutine.
    PostJsonRoutine(std::move(url), std::move(jsonParam), customTimeout, DestroyCancellationToken(),
                    [callback = std::move(callback)](const std::string& error, const std::string& text, int64_t) {
                        callback(error, text);
                    })
        .Forget();
}

void WebRequestMgr::PostJsonWithStatusCode(std::string url, std::string jsonParam, StatusCodeCallback callback,
                                           int customTimeout) {
    RequireCallback(static_cast<bool>(callback));
    RequirePlayer();
    PostJsonRoutine(std::move(url), std::move(jsonParam), customTimeout, DestroyCancellationToken(), std::move(callback))
        .Forget();
}

void WebRequestMgr::Post(std::string url, std::string data, Callback callback) {
    RequireCallback(static_cast<bool>(callback));
    RequirePlayer();
    // The task is kept instead of forgotten; each call replaces the one stored by the previous
    // Post.
    m_PostRoutine = PostRoutine(std::move(url), std::move(data), DestroyCancellationToken(), std::move(callback));
}

// No callback check here, since the routine tests for an empty callback before calling it.
void WebRequestMgr::GetAndSaveFile(std::string remoteUrl, std::string savePath, SaveFileCallback callback) {
    RequirePlayer();
    GetAndSaveFileRoutine(std::move(remoteUrl), std::move(savePath), DestroyCancellationToken(), std::move(callback))
        .Forget();
}

void WebRequestMgr::OnUpdate(float, float) {}

// Requests in flight are not aborted here; that follows from the destroy token being cancelled.
void WebRequestMgr::Shutdown() {}

}  // namespace ZK::FW
