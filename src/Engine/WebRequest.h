#pragma once
// An HTTP request of the player: what to send, where the body goes, and, once done, its outcome.
//
// A request is configured on the main thread, handed to a WebRequestService with Send(), and read
// again on the main thread after its completion was delivered there. It is sent at most once.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {

class WebRequestService;

// Outcome of a request; the numbers are part of the contract.
enum class WebRequestResult : std::int32_t {
    InProgress = 0,
    Success = 1,
    ConnectionError = 2,
    ProtocolError = 3,
    DataProcessingError = 4,
};

// "InProgress", "Success", "ConnectionError", "ProtocolError", "DataProcessingError".
const char* ToString(WebRequestResult result);

// Ordered text fields sent as application/x-www-form-urlencoded.
class WebForm {
public:
    void AddField(std::string name, std::string value);
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return m_Fields; }

    // "name=value&name=value" with names and values percent-encoded: everything but the unreserved
    // characters (letters, digits, "-", ".", "_", "~") becomes %XX of its UTF-8 bytes.
    std::string Encode() const;

    static std::string PercentEncode(std::string_view text);

private:
    std::vector<std::pair<std::string, std::string>> m_Fields;
};

class WebRequest {
public:
    // A request with the given method and no body. The method must be an HTTP token ("GET", "POST",
    // "PUT", ...); anything else throws std::invalid_argument.
    static std::shared_ptr<WebRequest> Create(std::string url, std::string method);
    static std::shared_ptr<WebRequest> Get(std::string url);
    // A POST of `body` with the header "Content-Type: <contentType>"; an empty body sends none.
    static std::shared_ptr<WebRequest> Post(std::string url, std::string_view body, std::string contentType);
    // A POST of the form's fields, URL-encoded.
    static std::shared_ptr<WebRequest> PostForm(std::string url, const WebForm& form);

    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // ---- Configuration (main thread, before Send; afterwards these throw std::logic_error) ----

    // The raw bytes to upload. Without one the request has no body.
    void SetUploadBody(std::vector<std::uint8_t> bytes);
    void SetUploadBody(std::string_view bytes);
    // Sets or replaces a header (names compare without case). A name that is not an HTTP token, or a
    // name or value holding CR, LF or NUL, throws std::invalid_argument.
    void SetRequestHeader(const std::string& name, const std::string& value);
    // Whole seconds for the whole request; 0 means no limit. Negative throws std::invalid_argument.
    void SetTimeout(int seconds);
    // The most body bytes the answer may have, counted after content decoding (so a small compressed answer
    // that inflates past it is caught while it inflates); 0, the default, means no limit. An answer that grows
    // past it ends the request as DataProcessingError "The answer is larger than its limit of N bytes", with no
    // body kept and no file written; an announced Content-Length past it ends the request before any body.
    void SetMaxResponseBytes(std::uint64_t bytes);
    // The body is kept in memory (the default) ...
    void DownloadToMemory();
    // ... or written to "<path>.part" and renamed to `path` once the request succeeded. On failure
    // the partial file is removed and `path` is left as it was. The body of an HTTP error status is
    // kept in memory instead, so it stays readable and never touches the file.
    void DownloadToFile(std::filesystem::path path);

    const std::string& Url() const { return m_Url; }
    const std::string& Method() const { return m_Method; }
    int Timeout() const { return m_Timeout; }
    std::uint64_t MaxResponseBytes() const { return m_MaxResponseBytes; }

    // Ends a request in flight as ConnectionError "Request aborted" (delivered like any completion).
    // A request not yet sent completes that way as soon as it is sent; a finished one is unchanged.
    void Abort();

    // ---- Outcome (main thread, meaningful once IsDone) ----

    bool IsDone() const { return m_Done; }
    WebRequestResult Result() const { return m_Result; }
    // The error text; nullopt when there is none.
    const std::optional<std::string>& Error() const { return m_Error; }
    // The final HTTP status; 0 when no response arrived.
    std::int64_t ResponseCode() const { return m_ResponseCode; }
    // The body kept in memory (empty for a successful download to a file).
    const std::vector<std::uint8_t>& Data() const { return m_Data; }
    std::string Text() const { return std::string(m_Data.begin(), m_Data.end()); }
    // A header of the final response (name without case; repeated headers joined with ", ").
    std::optional<std::string> ResponseHeader(std::string_view name) const;
    // Body bytes received (after content decoding), to memory or to the file.
    std::uint64_t DownloadedBytes() const { return m_DownloadedBytes; }

private:
    friend class WebRequestService;

    struct Outcome {
        WebRequestResult result = WebRequestResult::InProgress;
        std::optional<std::string> error;
        std::int64_t responseCode = 0;
        std::vector<std::uint8_t> data;
        std::vector<std::pair<std::string, std::string>> headers;
        std::uint64_t downloadedBytes = 0;
    };

    WebRequest(std::string url, std::string method);
    void RequireNotSent() const;
    // Main thread: makes the final state visible.
    void Complete(Outcome&& outcome);
    // Called by the service when it takes the request; false when it was already sent.
    bool MarkSent(std::function<void()> abortHook);
    bool AbortRequested() const { return m_AbortRequested.load(); }

    // Configuration, read by the network thread once the request was queued.
    std::string m_Url;
    std::string m_Method;
    std::optional<std::vector<std::uint8_t>> m_UploadBody;
    std::vector<std::pair<std::string, std::string>> m_Headers;
    int m_Timeout = 0;
    std::uint64_t m_MaxResponseBytes = 0;
    std::optional<std::filesystem::path> m_DownloadPath;

    // Outcome, main thread only.
    bool m_Done = false;
    WebRequestResult m_Result = WebRequestResult::InProgress;
    std::optional<std::string> m_Error;
    std::int64_t m_ResponseCode = 0;
    std::vector<std::uint8_t> m_Data;
    std::vector<std::pair<std::string, std::string>> m_ResponseHeaders;
    std::uint64_t m_DownloadedBytes = 0;

    // Shared with the service.
    std::atomic<bool> m_Sent{false};
    std::atomic<bool> m_AbortRequested{false};
    std::mutex m_AbortMutex;
    std::function<void()> m_AbortHook;  // wakes the network thread; guarded by m_AbortMutex
};

}  // namespace Engine
