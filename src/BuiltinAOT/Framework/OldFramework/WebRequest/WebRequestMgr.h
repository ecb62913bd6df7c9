#pragma once
// The framework's HTTP manager (priority 0, no per-frame work): JSON and form POSTs and file downloads through
// the player's web requests. Certificates are always verified the standard way (see BypassCertificate).
//
// The awaitable PostJson reports every network, HTTP and time-out failure in its WebRequestResult and never
// throws out of the wait; only faults before the request is sent (no running player, a negative time-out)
// fault the task. The other forms are routines: they run on the manager and stop with it (a request in
// flight is aborted and no callback runs), and they report through their callback, where every outcome but
// Success is a failure with a non-empty error text. Main thread; any number of requests may be in flight.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "Engine/Task.h"
#include "Engine/WebRequest.h"

namespace ZK::FW {

class WebRequestMgr final : public FrameworkManagerBase {
public:
    class WebRequestResult {
    public:
        // In progress 0, success 1, connection error 2, HTTP status error 3, data-processing error 4.
        Engine::WebRequestResult Result = Engine::WebRequestResult::InProgress;
        // The request's error text; none when there is none.
        std::optional<std::string> ErrorDescription;
        // The HTTP status; 0 when no response arrived.
        int64_t ResponseCode = 0;
        // The body as received, also for error statuses.
        std::string ResponseContent;

        bool Success() const { return Result == Engine::WebRequestResult::Success; }
        bool HasError() const {
            return Result == Engine::WebRequestResult::ConnectionError ||
                   Result == Engine::WebRequestResult::ProtocolError ||
                   Result == Engine::WebRequestResult::DataProcessingError;
        }
    };

    using Callback = std::function<void(const std::string& error, const std::string& text)>;
    using StatusCodeCallback = std::function<void(const std::string& error, const std::string& text, int64_t code)>;
    using SaveFileCallback = std::function<void(bool success, const std::string& url, const std::string& path)>;

    WebRequestMgr();
    ~WebRequestMgr() override;

    // POSTs `data` (no body when empty) as "application/json;charset=utf-8" with a time-out of `timeOut`
    // whole seconds (0: none). A request interrupted by an exception (the player shutting down) ends as a
    // ConnectionError carrying the exception's text. An answer of more than `maxResponseBytes` body bytes
    // (counted after content decoding; 0: no limit) ends as a DataProcessingError with no body.
    Engine::Task<WebRequestResult> PostJson(std::string url, std::string data, int timeOut,
                                            uint64_t maxResponseBytes = 0);

    // The routine forms of the JSON POST: the callback gets (error, body) or (error, body, status), the error
    // empty on success, else the request's error text or "http error: {status}". A missing callback throws
    // "Callback is invalid." before anything is sent.
    void PostJson(std::string url, std::string jsonParam, Callback callback, int customTimeout);
    void PostJsonWithStatusCode(std::string url, std::string jsonParam, StatusCodeCallback callback, int customTimeout);

    // POSTs the form fields of `data` ("name=value" pieces joined by "&") URL-encoded, with a time-out of 10
    // seconds. Each piece is split at its first "=", so a value keeps its own "=" characters; a piece without
    // "=" is a name with an empty value; empty pieces are skipped. The callback gets (error, body) as above.
    void Post(std::string url, std::string data, Callback callback);

    // GETs `remoteUrl` into the file `savePath` (written only once complete), without time-out; the optional
    // callback gets (outcome is Success, remoteUrl, savePath).
    void GetAndSaveFile(std::string remoteUrl, std::string savePath, SaveFileCallback callback = {});

    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    void Shutdown() override;

private:
    Engine::Task<> m_PostRoutine;  // the routine last started by Post
};

}  // namespace ZK::FW
