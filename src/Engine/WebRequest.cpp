/*
 * Builds HTTP requests and carries their state from configuration to outcome. The factories check
 * the method and fill in body and headers; each setter first checks that the request was not sent,
 * because the network thread reads the configuration without a lock from then on. The service
 * claims the request through MarkSent, which also leaves a hook for waking the network thread, and
 * hands the result back through Complete. Abort just raises a flag and calls that hook, so the
 * outcome still arrives through Complete.
 */
#include "Engine/WebRequest.h"

#include <stdexcept>

namespace Engine {

namespace {

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 folds upper case onto lower ('A' 0x41 becomes 0x61); no byte that is not a
    // letter lands in 'a'..'z' by it.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!IsTokenChar(c)) return false;
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

const char* ToString(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::InProgress: return "InProgress";
        case WebRequestResult::Success: return "Success";
        case WebRequestResult::ConnectionError: return "ConnectionError";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    return "Unknown";
}

// ---- WebForm ----

void WebForm::AddField(std::string name, std::string value) {
    m_Fields.emplace_back(std::move(name), std::move(value));
}

std::string WebForm::PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps bytes from 0x80 up positive, as c >> 4 indexes kHex. "a b" becomes
    // "a%20b", and the two bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string WebForm::Encode() const {
    std::string out;
    for (const auto& [name, value] : m_Fields) {
        // The '=' is written even for an empty name and value, so out is non-empty from the second
        // field on: ("","") and ("a","1") give "=&a=1".
        if (!out.empty()) out.push_back('&');
        out += PercentEncode(name);
        out.push_back('=');
        out += PercentEncode(value);
    }
    return out;
}

// ---- WebRequest ----

WebRequest::WebRequest(std::string url, std::string method) : m_Url(std::move(url)), m_Method(std::move(method)) {}

std::shared_ptr<WebRequest> WebRequest::Create(std::string url, std::string method) {
    if (!IsToken(method)) throw std::invalid_argument("Invalid HTTP method: \"" + method + "\"");
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), std::move(method)));
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return Create(std::move(url), "GET");
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string_view body, std::string contentType) {
    auto request = Create(std::move(url), "POST");
    // With an empty body m_UploadBody stays unset, while the Content-Type header is still set.
    if (!body.empty()) request->SetUploadBody(body);
    request->SetRequestHeader("Content-Type", contentType);
    return request;
}

std::shared_ptr<WebRequest> WebRequest::PostForm(std::string url, const WebForm& form) {
    return Post(std::move(url), form.Encode(), "application/x-www-form-urlencoded");
}

void WebRequest::RequireNotSent() const {
    if (m_Sent.load()) throw std::logic_error("The web request was already sent: " + m_Url);
}

void WebRequest::SetUploadBody(std::vector<std::uint8_t> bytes) {
    RequireNotSent();
    m_UploadBody = std::move(bytes);
}

void WebRequest::SetUploadBody(std::string_view bytes) {
    SetUploadBody(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    RequireNotSent();
    if (!IsToken(name)) throw std::invalid_argument("Invalid HTTP header name: \"" + name + "\"");
    // The explicit length 3 keeps the NUL in the set, since a plain literal would end at it. A CR
    // or LF in a value would end the header line and begin another.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw std::invalid_argument("Invalid value for HTTP header " + name + ": it holds CR, LF or NUL");
    for (auto& [existing, existingValue] : m_Headers) {
        if (EqualsNoCase(existing, name)) {
            // The entry keeps its place and takes the new spelling, so a header is held once
            // whatever case the callers use.
            existing = name;
            existingValue = value;
            return;
        }
    }
    m_Headers.emplace_back(name, value);
}

void WebRequest::SetTimeout(int seconds) {
    RequireNotSent();
    if (seconds < 0) throw std::invalid_argument("A web request time-out cannot be negative");
    m_Timeout = seconds;
}

void WebRequest::SetMaxResponseBytes(std::uint64_t bytes) {
    RequireNotSent();
    m_MaxResponseBytes = bytes;
}

void WebRequest::DownloadToMemory() {
    RequireNotSent();
    m_DownloadPath.reset();
}

void WebRequest::DownloadToFile(std::filesystem::path path) {
    RequireNotSent();
    if (path.empty()) throw std::invalid_argument("A download needs a file path");
    m_DownloadPath = std::move(path);
}

void WebRequest::Abort() {
    if (m_Done) return;
    // Raised before the hook is called, so the woken network thread finds it set. Before Send
    // there is no hook, and the flag alone is found when the service starts the request.
    m_AbortRequested.store(true);
    std::function<void()> hook;
    {
        std::lock_guard lock(m_AbortMutex);
        // Copied under the lock and called outside it, because the hook takes the service's own
        // mutex.
        hook = m_AbortHook;
    }
    if (hook) hook();
}

std::optional<std::string> WebRequest::ResponseHeader(std::string_view name) const {
    // Stays nullopt when no header matches, which keeps a missing header apart from one with an
    // empty value. Two matches "a" and "b" give "a, b".
    std::optional<std::string> joined;
    for (const auto& [key, value] : m_ResponseHeaders) {
        if (!EqualsNoCase(key, name)) continue;
        if (joined) {
            *joined += ", ";
            *joined += value;
        } else {
            joined = value;
        }
    }
    return joined;
}

bool WebRequest::MarkSent(std::function<void()> abortHook) {
    // The exchange lets one caller through even when two send at once; the loser must not replace
    // the winner's hook.
    if (m_Sent.exchange(true)) return false;
    std::lock_guard lock(m_AbortMutex);
    m_AbortHook = std::move(abortHook);
    return true;
}

void WebRequest::Complete(Outcome&& outcome) {
    m_Result = outcome.result;
    m_Error = std::move(outcome.error);
    m_ResponseCode = outcome.responseCode;
    m_Data = std::move(outcome.data);
    m_ResponseHeaders = std::move(outcome.headers);
    m_DownloadedBytes = outcome.downloadedBytes;
    m_Done = true;
    std::lock_guard lock(m_AbortMutex);
    m_AbortHook = nullptr;  // the service may be gone by now
}

}  // namespace Engine
