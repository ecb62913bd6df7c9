/*
 * Runs web requests with libcurl on one network thread and reports each outcome through the poster
 * it was given. Send queues a request under the core's mutex and wakes the thread; Run takes the
 * queue, turns each request into a Transfer with its own curl handle, drives them together and
 * finishes them as curl reports them done. Outcomes pass through Deliver, which completes the
 * request and then calls its handler. Transfers and their files belong to the network thread; the
 * queue, the stop flag and the wake-up handle are shared under the mutex. Shutdown completes what
 * is left as aborted.
 */
#include "Engine/WebRequestService.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Engine {

namespace {

constexpr const char* kAbortedText = "Request aborted";
constexpr const char* kTimeoutText = "Request timeout";
constexpr long kMaxRedirects = 5;
constexpr const char* kAllowedSchemes = "http,https";

std::string TooLargeText(std::uint64_t limit) {
    return "The answer is larger than its limit of " + std::to_string(limit) + " bytes";
}

void InitCurlOnce() {
    static std::once_flag once;
    // If the initialisation throws, call_once leaves the flag unset and the next service tries
    // again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl could not be initialised");
    });
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    // An empty file fails only the output stream, so it is returned as an empty string; nullopt
    // means it could not be opened or read.
    if (in.bad()) return std::nullopt;
    return content.str();
}

std::string SystemMessage(int error) {
    return std::error_code(error, std::generic_category()).message();
}

const char* StandardReason(long code) {
    switch (code) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 425: return "Too Early";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return nullptr;
    }
}

// "HTTP/1.1 404 Not Found": the standard phrase of the status, else the one the server sent.
std::string StatusErrorText(long code, const std::string& serverReason) {
    // The prefix is fixed text whatever HTTP version answered. Status 599 with no phrase from the
    // server gives just "HTTP/1.1 599".
    std::string text = "HTTP/1.1 " + std::to_string(code);
    const char* reason = StandardReason(code);
    if (reason) {
        text += ' ';
        text += reason;
    } else if (!serverReason.empty()) {
        text += ' ';
        text += serverReason;
    }
    return text;
}

// The reason phrase of a status line, reduced to printable ASCII of a sane length.
std::string ReasonOfStatusLine(std::string_view line) {
    // The phrase starts after the second space: "HTTP/1.1 404 Not Found" yields "Not Found", and
    // "HTTP/2 404" has no second space and yields nothing.
    auto first = line.find(' ');
    if (first == std::string_view::npos) return {};
    auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return {};
    std::string reason;
    for (char c : line.substr(second + 1)) {
        if (c >= 0x20 && c < 0x7F) reason.push_back(c);
        if (reason.size() >= 128) break;
    }
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    return reason;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// State shared by the service and its network thread. The service and the running thread each hold
// a share, while abort hooks hold it weakly, so a request kept by its caller does not keep the
// core alive.
struct WebRequestService::Core : std::enable_shared_from_this<Core> {
    struct Pending {
        std::shared_ptr<WebRequest> request;
        CompletionHandler onComplete;
    };

    // One request on the network thread.
    struct Transfer {
        std::shared_ptr<WebRequest> request;
        CompletionHandler onComplete;
        CURLM* multi = nullptr;  // set while the easy handle is in the multi handle
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::vector<std::uint8_t> body;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        std::optional<std::filesystem::path> target;
        std::filesystem::path partPath;
        std::FILE* file = nullptr;
        bool partExists = false;
        std::string statusReason;
        std::optional<std::string> writeError;
        std::uint64_t maxBytes = 0;  // 0: no limit
        WebRequest::Outcome outcome;

        // Curl keeps pointers to this object, its error buffer, body and header list, so it is
        // held by unique_ptr, is not copyable and must outlive its easy handle.
        Transfer() = default;
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;
        ~Transfer() { Release(); }

        // Frees the curl handles and removes a partial file that was not moved into place.
        void Release() {
            // The easy handle leaves the multi handle before it is cleaned up, and the header list
            // is freed after it because curl still points to the list. Each resource is reset, so
            // the destructor may run this again after Finish did.
            if (easy) {
                if (multi) curl_multi_remove_handle(multi, easy);
                curl_easy_cleanup(easy);
                easy = nullptr;
                multi = nullptr;
            }
            if (headers) {
                curl_slist_free_all(headers);
                headers = nullptr;
            }
            if (file) {
                std::fclose(file);
                file = nullptr;
            }
            if (partExists) {
                std::error_code ec;
                std::filesystem::remove(partPath, ec);
                partExists = false;
            }
        }

        // Flushes the downloaded file to disk and renames it into place.
        std::optional<std::string> CommitFile() {
            // Ownership of the handle moves to the local, so Release does not close it a second
            // time. On every failure partExists stays true and Release removes the partial file.
            std::FILE* f = file;
            file = nullptr;
            // Flushing hands the bytes to the system and fsync puts them on disk before the
            // rename, so the target name does not come to stand for a file whose data is not yet
            // stored.
            if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) {
                // Saved first, since fclose may change errno.
                int error = errno;
                std::fclose(f);
                return "Cannot write file " + partPath.string() + ": " + SystemMessage(error);
            }
            if (std::fclose(f) != 0)
                return "Cannot write file " + partPath.string() + ": " + SystemMessage(errno);
            std::error_code ec;
            // On POSIX an existing target is replaced in one step; until then it is untouched.
            std::filesystem::rename(partPath, *target, ec);
            if (ec) return "Cannot move the download into place at " + target->string() + ": " + ec.message();
            partExists = false;
            return std::nullopt;
        }

        std::string CurlErrorText(CURLcode code) const {
            std::string text = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            return text;
        }

        static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
            // Curl calls this for each header line; a return value other than length makes it fail
            // the transfer. Exceptions are caught here because they must not pass through curl's C
            // code.
            auto& t = *static_cast<Transfer*>(user);
            size_t length = size * count;
            try {
                std::string_view line = Trim(std::string_view(data, length));
                if (line.substr(0, 5) == "HTTP/") {
                    // A new response (after a redirect or an interim status): its headers start afresh.
                    t.outcome.headers.clear();
                    t.statusReason = ReasonOfStatusLine(line);
                } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
                    // Splits at the first colon, so later ones stay in the value: "Location: a:b"
                    // gives "Location" and "a:b". The blank line ending the headers has no colon
                    // and is passed over.
                    t.outcome.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                                   std::string(Trim(line.substr(colon + 1))));
                }
            } catch (const std::exception&) {
                t.writeError = "Out of memory while reading the response headers";
                return 0;
            }
            return length;
        }

        static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
            auto& t = *static_cast<Transfer*>(user);
            size_t length = size * count;
            // The bytes arrive decoded: an answer that inflates past its limit stops here, before it is kept.
            if (t.maxBytes && length > t.maxBytes - t.outcome.downloadedBytes) {
                // The count never exceeds the limit, because a block is added to it only after
                // this test, so the subtraction cannot wrap. With a limit of 100 and 60 bytes
                // counted, a block of 41 is refused and one of 40 is kept.
                t.writeError = TooLargeText(t.maxBytes);
                t.outcome.data.clear();
                t.outcome.data.shrink_to_fit();
                return 0;
            }
            long code = 0;
            // The status line has arrived before any body byte, so the code is known here and
            // sends an error page to memory even when a file is open.
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
            if (t.file && code < 400) {
                if (std::fwrite(data, 1, length, t.file) != length) {
                    t.writeError = "Cannot write file " + t.partPath.string() + ": " + SystemMessage(errno);
                    return 0;
                }
            } else {
                try {
                    t.outcome.data.insert(t.outcome.data.end(), data, data + length);
                } catch (const std::exception&) {
                    t.writeError = "Out of memory while receiving the response body";
                    return 0;
                }
            }
            t.outcome.downloadedBytes += length;
            return length;
        }
    };

    Poster poster;
    Settings settings;
    std::string caBundle;  // system roots plus the extra CA file, when one is set

    std::mutex mutex;
    std::vector<Pending> pending;  // guarded by mutex
    bool stopping = false;         // guarded by mutex
    CURLM* multi = nullptr;        // guarded by mutex for wake-ups; the network thread cleans it up

    std::mutex shutdownMutex;
    // Has to be joined or detached before the core is destroyed, since destroying a joinable
    // std::thread ends the program; Shutdown does one or the other.
    std::thread thread;

    ~Core() {
        if (multi) curl_multi_cleanup(multi);  // only when the network thread never ran
    }

    void Wake() {
        // Holding the mutex keeps Run from taking the multi handle away between the test and the
        // wake-up.
        std::lock_guard lock(mutex);
        if (multi) curl_multi_wakeup(multi);
    }

    void Deliver(std::shared_ptr<WebRequest> request, CompletionHandler onComplete, WebRequest::Outcome outcome) {
        // The closure's captures are const, so a captured outcome could only be copied; behind the
        // shared pointer its body can be moved into the request.
        auto shared = std::make_shared<WebRequest::Outcome>(std::move(outcome));
        try {
            poster([request = std::move(request), shared, onComplete = std::move(onComplete)] {
                // Completes first, so the handler already sees IsDone() and the results. An empty
                // handler is allowed.
                request->Complete(std::move(*shared));
                if (onComplete) onComplete(*request);
            });
        } catch (...) {
            // The main thread takes no more work; there is nobody left to tell.
        }
    }

    void DeliverAborted(std::shared_ptr<WebRequest> request, CompletionHandler onComplete) {
        WebRequest::Outcome outcome;
        outcome.result = WebRequestResult::ConnectionError;
        outcome.error = kAbortedText;
        Deliver(std::move(request), std::move(onComplete), std::move(outcome));
    }

    // Cleans the transfer up first (so a partial file is gone before the main thread hears of it),
    // then delivers its outcome.
    void Finish(std::unique_ptr<Transfer> t, WebRequestResult result, std::optional<std::string> error) {
        // Read while the easy handle still exists, as Release frees it. It stays 0 when setting up
        // failed before there was a handle or no response arrived.
        long code = 0;
        if (t->easy) curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        t->Release();
        WebRequest::Outcome outcome = std::move(t->outcome);
        outcome.result = result;
        outcome.error = std::move(error);
        outcome.responseCode = code;
        Deliver(std::move(t->request), std::move(t->onComplete), std::move(outcome));
    }

    void FinishDone(std::unique_ptr<Transfer> t, CURLcode code) {
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            // Tested before the file is committed, so an error page does not replace the target;
            // the partial file is removed by Release in Finish.
            if (status >= 400) {
                auto text = StatusErrorText(status, t->statusReason);
                return Finish(std::move(t), WebRequestResult::ProtocolError, std::move(text));
            }
            if (t->file) {
                if (auto failure = t->CommitFile())
                    return Finish(std::move(t), WebRequestResult::DataProcessingError, std::move(failure));
            }
            return Finish(std::move(t), WebRequestResult::Success, std::nullopt);
        }
        // Looked at before the curl code, since curl reports a refusing callback just as a write
        // error and the callback's own text says more.
        if (t->writeError) {
            auto text = *t->writeError;
            return Finish(std::move(t), WebRequestResult::DataProcessingError, std::move(text));
        }
        if (code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_WRITE_ERROR) {
            auto text = t->CurlErrorText(code);
            return Finish(std::move(t), WebRequestResult::DataProcessingError, std::move(text));
        }
        if (code == CURLE_FILESIZE_EXCEEDED)
            return Finish(std::move(t), WebRequestResult::DataProcessingError, TooLargeText(t->maxBytes));
        if (code == CURLE_OPERATION_TIMEDOUT)
            return Finish(std::move(t), WebRequestResult::ConnectionError, kTimeoutText);
        auto text = t->CurlErrorText(code);
        Finish(std::move(t), WebRequestResult::ConnectionError, std::move(text));
    }

    // Keeps the first failure of a run of curl_easy_setopt calls; the calls after it still run.
    struct FirstFailure {
        CURLcode code = CURLE_OK;
        void operator()(CURLcode c) {
            if (code == CURLE_OK) code = c;
        }
    };

    // The transfer of a pending request, which takes the request and its completion over.
    static std::unique_ptr<Transfer> NewTransfer(Pending&& item) {
        auto t = std::make_unique<Transfer>();
        t->request = std::move(item.request);
        t->onComplete = std::move(item.onComplete);
        t->maxBytes = t->request->m_MaxResponseBytes;
        return t;
    }

    // Opens the ".part" file beside a download's target; the reason when it cannot be opened.
    static std::optional<std::string> OpenPartFile(Transfer& t) {
        const WebRequest& request = *t.request;
        if (!request.m_DownloadPath) return std::nullopt;
        t.target = *request.m_DownloadPath;
        t.partPath = *t.target;
        // Appended to the file name without a separator, so "save/a.bin" is received as
        // "save/a.bin.part" in the same directory, where a rename needs no copying between file
        // systems.
        t.partPath += ".part";
        t.file = std::fopen(t.partPath.c_str(), "wbe");
        if (!t.file) return "Cannot open file " + t.partPath.string() + " for writing: " + SystemMessage(errno);
        // Set only after the open succeeded, so a failed open does not make Release remove a file
        // this transfer did not open.
        t.partExists = true;
        return std::nullopt;
    }

    // The address, the schemes and redirects allowed, certificate checks, the callbacks, content decoding, the
    // time-out and the largest answer announced.
    void SetConnectionOptions(Transfer& t, FirstFailure& set) {
        // String options are copied by curl, but the error buffer and the two callback arguments
        // are kept as pointers into the transfer. CURLOPT_NOSIGNAL stops curl from using signals
        // for its time-outs, which would disturb a program with several threads.
        const WebRequest& request = *t.request;
        CURL* e = t.easy;
        set(curl_easy_setopt(e, CURLOPT_URL, request.m_Url.c_str()));
        set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, kAllowedSchemes));
        set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedSchemes));
        set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
        set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects));
        set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
        set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
        if (!caBundle.empty()) {
            // NOCOPY makes curl use the bytes in place: caBundle is filled before the thread
            // starts and lives in the core, which outlasts the transfers. The blob struct itself
            // is only read during the call.
            curl_blob blob{caBundle.data(), caBundle.size(), CURL_BLOB_NOCOPY};
            set(curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob));
        }
        set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
        set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer));
        set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader));
        set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
        set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite));
        set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
        set(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""));
        set(curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(request.m_Timeout)));
        // The curl option is signed, so a limit above INT64_MAX is lowered to it; OnWrite still
        // counts against the full value, which also covers an answer without an announced length.
        if (t.maxBytes) {
            // An announced Content-Length past the limit ends the request before any body arrives.
            const auto announced = static_cast<curl_off_t>(std::min<std::uint64_t>(t.maxBytes, INT64_MAX));
            set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, announced));
        }
    }

    // The method, and the body that the transfer keeps for it.
    static void SetMethodAndBody(Transfer& t, FirstFailure& set) {
        const WebRequest& request = *t.request;
        CURL* e = t.easy;
        const std::string& method = request.m_Method;
        if (request.m_UploadBody) t.body = *request.m_UploadBody;
        // The order decides: HEAD comes first and sends no body even when one was set. The names
        // are compared exactly, so "get" is not taken for GET but passed on as a custom method.
        if (method == "HEAD") {
            set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
        } else if (request.m_UploadBody || method == "POST") {
            // POSTFIELDS keeps a pointer: the transfer owns the bytes until it ends. A POST without
            // a body still says "Content-Length: 0".
            static const char kEmpty[] = "";
            const char* bytes = t.body.empty() ? kEmpty : reinterpret_cast<const char*>(t.body.data());
            set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size())));
            set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, bytes));
            // A body under another method uses the POST machinery with the name replaced: PUT with
            // 3 bytes sends "PUT" and a length of 3.
            if (method != "POST") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str()));
        } else if (method == "GET") {
            set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
        } else {
            set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str()));
        }
    }

    // The caller's headers, and an empty Content-Type when the caller set none.
    static void SetHeaders(Transfer& t, FirstFailure& set) {
        bool hasContentType = false;
        auto append = [&](const std::string& line) {
            // On failure curl_slist_append returns null and leaves the old list as it was, so
            // t.headers is replaced only on success and Release can free whatever was built.
            curl_slist* next = curl_slist_append(t.headers, line.c_str());
            if (!next) {
                set(CURLE_OUT_OF_MEMORY);
                return;
            }
            t.headers = next;
        };
        for (const auto& [name, value] : t.request->m_Headers) {
            std::string lower;
            for (char c : name) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
            if (lower == "content-type") hasContentType = true;
            // "Name;" is how curl sends a header with an empty value ("Name:" would remove it).
            append(value.empty() ? name + ";" : name + ": " + value);
        }
        // Without a Content-Type of the caller's, curl would claim a form for every body.
        if (!hasContentType) append("Content-Type:");
        set(curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers));
    }

    // Hands the set-up transfer to the multi handle; on failure the transfer is finished with the reason.
    void Enlist(std::unique_ptr<Transfer> t, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active) {
        CURL* e = t->easy;
        CURLMcode added = curl_multi_add_handle(multi, e);
        if (added != CURLM_OK) {
            auto text = std::string("Cannot start the request: ") + curl_multi_strerror(added);
            return Finish(std::move(t), WebRequestResult::ConnectionError, std::move(text));
        }
        // Set only after the add succeeded: Release uses it to decide whether the handle must be
        // taken out first.
        t->multi = multi;
        active.emplace(e, std::move(t));
    }

    // Builds the easy handle of a request; on failure the transfer is finished with the reason.
    void Start(Pending&& item, std::unordered_map<CURL*, std::unique_ptr<Transfer>>& active) {
        // An abort before the start ends here, before a file is opened or a curl handle made.
        if (item.request->AbortRequested()) return DeliverAborted(std::move(item.request), std::move(item.onComplete));
        std::unique_ptr<Transfer> t = NewTransfer(std::move(item));
        if (auto failure = OpenPartFile(*t))
            return Finish(std::move(t), WebRequestResult::DataProcessingError, std::move(failure));
        t->easy = curl_easy_init();
        if (!t->easy) return Finish(std::move(t), WebRequestResult::ConnectionError, "Cannot create the request");
        FirstFailure set;
        SetConnectionOptions(*t, set);
        SetMethodAndBody(*t, set);
        SetHeaders(*t, set);
        if (set.code != CURLE_OK) {
            auto text = std::string("Cannot set up the request: ") + curl_easy_strerror(set.code);
            return Finish(std::move(t), WebRequestResult::ConnectionError, std::move(text));
        }
        Enlist(std::move(t), active);
    }

    // The network thread.
    void Run() {
        std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
        for (;;) {
            std::vector<Pending> incoming;
            bool stop = false;
            {
                std::lock_guard lock(mutex);
                // Taken in one swap so that starting requests, which may run the poster, happens
                // without the mutex; a handler that calls Send from there would otherwise lock it
                // twice.
                incoming.swap(pending);
                stop = stopping;
            }
            if (stop) {
                // Nothing can be queued after this: Send tests stopping under the same mutex and
                // delivers later requests itself.
                for (auto& item : incoming) DeliverAborted(std::move(item.request), std::move(item.onComplete));
                for (auto& [easy, t] : active) Finish(std::move(t), WebRequestResult::ConnectionError, kAbortedText);
                active.clear();
                break;
            }
            for (auto& item : incoming) Start(std::move(item), active);

            // Looks for aborts on every round; Abort wakes the poll below, so the round comes
            // soon. erase gives the next iterator, as the erased one is no longer valid.
            for (auto it = active.begin(); it != active.end();) {
                if (it->second->request->AbortRequested()) {
                    Finish(std::move(it->second), WebRequestResult::ConnectionError, kAbortedText);
                    it = active.erase(it);
                } else {
                    ++it;
                }
            }

            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                // Both values are copied out before FinishDone, because removing the easy handle
                // from the multi handle makes the message invalid.
                CURL* easy = message->easy_handle;
                CURLcode code = message->data.result;
                auto it = active.find(easy);
                if (it == active.end()) continue;
                auto t = std::move(it->second);
                active.erase(it);
                FinishDone(std::move(t), code);
            }
            // Waits for network activity, a wake-up or at most 1000 ms. Curl remembers a wake-up
            // sent before the wait, so a request queued since the swap is taken up without delay.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }

        CURLM* done = nullptr;
        {
            // The pointer is cleared under the mutex, so Wake, Send and Shutdown find null rather
            // than a handle about to be cleaned up. The transfers have left it by then.
            std::lock_guard lock(mutex);
            done = multi;
            multi = nullptr;
        }
        curl_multi_cleanup(done);
    }
};

WebRequestService::WebRequestService(Poster postToMainThread, Settings settings) {
    if (!postToMainThread) throw std::invalid_argument("A web request service needs a way to the main thread");
    if (settings.maxConnections < 1) throw std::invalid_argument("maxConnections must be at least 1");
    InitCurlOnce();

    auto core = std::make_shared<Core>();
    core->poster = std::move(postToMainThread);
    core->settings = std::move(settings);

    if (const auto& extra = core->settings.extraCaFile) {
        auto added = ReadWholeFile(*extra);
        if (!added) throw std::runtime_error("Cannot read the CA file " + *extra);
        if (added->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            throw std::runtime_error("The CA file " + *extra + " holds no PEM certificate");
        // The certificates given to curl as a blob take the place of its default CA file, so the
        // system's roots are joined with the extra ones. The probe handle serves just to ask for
        // that file's path.
        std::string system;
        if (CURL* probe = curl_easy_init()) {
            char* path = nullptr;
            if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path)
                system = ReadWholeFile(path).value_or(std::string());
            curl_easy_cleanup(probe);
        }
        // The line breaks keep a file without a final one from running its last line into the next
        // certificate's first.
        core->caBundle = system + "\n" + *added + "\n";
    }

    core->multi = curl_multi_init();
    if (!core->multi) throw std::runtime_error("Cannot create the network handle");
    curl_multi_setopt(core->multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(core->settings.maxConnections));
    curl_multi_setopt(core->multi, CURLMOPT_MAXCONNECTS, static_cast<long>(core->settings.maxConnections));

    // The thread keeps the core alive, so a poster that ends up destroying the service from the
    // network thread itself finds everything still in place.
    core->thread = std::thread([core] { core->Run(); });
    m_Core = std::move(core);
}

WebRequestService::~WebRequestService() {
    Shutdown();
}

void WebRequestService::Send(std::shared_ptr<WebRequest> request, CompletionHandler onComplete) {
    if (!request) throw std::invalid_argument("Cannot send a null web request");
    // The hook is stored in the request, which the core may hold in turn; a strong pointer would
    // make a cycle, and the request may also outlive the service.
    std::weak_ptr<Core> weak = m_Core;
    if (!request->MarkSent([weak] {
            if (auto core = weak.lock()) core->Wake();
        }))
        throw std::logic_error("The web request was already sent: " + request->Url());
    {
        // Testing stopping and queueing under one lock means a request is either seen by Run or
        // delivered below, and not lost between the two.
        std::lock_guard lock(m_Core->mutex);
        if (!m_Core->stopping) {
            m_Core->pending.push_back({std::move(request), std::move(onComplete)});
            // Wakes directly instead of through Wake(), which would lock the same mutex again.
            if (m_Core->multi) curl_multi_wakeup(m_Core->multi);
            return;
        }
    }
    m_Core->DeliverAborted(std::move(request), std::move(onComplete));
}

void WebRequestService::Shutdown() {
    std::lock_guard shutdownLock(m_Core->shutdownMutex);
    {
        std::lock_guard lock(m_Core->mutex);
        m_Core->stopping = true;
        if (m_Core->multi) curl_multi_wakeup(m_Core->multi);
    }
    // A repeated call, such as the destructor's after an explicit Shutdown, ends here.
    if (!m_Core->thread.joinable()) return;
    if (m_Core->thread.get_id() == std::this_thread::get_id()) {
        m_Core->thread.detach();  // called from a completion run on the network thread: it ends by itself
        return;
    }
    // Returns once Run has ended, so by then each remaining request has been handed to the poster.
    m_Core->thread.join();
}

}  // namespace Engine
