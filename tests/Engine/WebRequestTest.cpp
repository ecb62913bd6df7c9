/*
 * Runs web requests end to end against loopback HTTP and HTTPS servers and checks what a finished
 * request reports: result, error text, status, headers, body and files on disk. The service under
 * test hands each completion to a poster that pushes it into MainQueue, and nothing posted there
 * runs until the test thread pumps. Run joins sending, pumping and the exactly-once check. Tests
 * that must act while a transfer is under way send by themselves and wait with PumpUntil. Server
 * handlers record what they saw in captured locals, which the test reads once the request has
 * completed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Engine/Gzip.h"
#include "Engine/WebRequest.h"
#include "Engine/WebRequestService.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

using Engine::WebForm;
using Engine::WebRequest;
using Engine::WebRequestResult;
using Engine::WebRequestService;
using ZKTest::LoopbackServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Stands in for the player's main-thread queue: the service posts into it from its network thread
// and the test runs what was posted on its own thread.
class MainQueue {
public:
    // The lock covers only the push. Notifying after its release lets the woken waiter take the
    // mutex at once instead of blocking on it again.
    void Post(std::function<void()> work) {
        {
            std::lock_guard lock(m_Mutex);
            m_Items.push_back(std::move(work));
        }
        m_Changed.notify_all();
    }

    // Counts work that was posted but has not run yet, which lets a test tell a queued completion
    // from one that was called inline.
    std::size_t Pending() {
        std::lock_guard lock(m_Mutex);
        return m_Items.size();
    }

    // Takes the whole batch out under the lock and runs it unlocked, so an item may itself call
    // Post without deadlocking on the non-recursive mutex. Work posted while the batch runs stays
    // in the queue for the next Pump.
    void Pump() {
        std::vector<std::function<void()>> items;
        {
            std::lock_guard lock(m_Mutex);
            items.swap(m_Items);
        }
        for (auto& item : items) item();
    }

    // Each round pumps before it asks done, so a condition met by posted work is seen at once, and
    // even a zero timeout gives one full attempt. A timeout is reported by returning false, not by
    // failing the test, so callers must check the result. The mutex is not held while done runs.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            Pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::unique_lock lock(m_Mutex);
            // The 10 ms cap is needed because some conditions change without a post, such as a
            // flag set by a server handler or a file appearing on disk. The predicate covers the
            // opposite case: work posted between Pump and taking the lock ends the wait
            // immediately.
            m_Changed.wait_for(lock, 10ms, [this] { return !m_Items.empty(); });
        }
    }

    // The returned function holds a plain pointer to this queue, so the queue must outlive every
    // service it is given to.
    WebRequestService::Poster Poster() {
        return [this](std::function<void()> work) { Post(std::move(work)); };
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::function<void()>> m_Items;
};

class WebRequestTest : public ::testing::Test {
protected:
    // Sends and pumps until the completion ran; checks it ran once and on this thread.
    std::shared_ptr<WebRequest> Run(const std::shared_ptr<WebRequest>& request, WebRequestService* via = nullptr) {
        int calls = 0;
        auto testThread = std::this_thread::get_id();
        (via ? *via : *service).Send(request, [&, testThread](WebRequest& done) {
            // Plain int is enough for the counter, because the completion is expected on the same
            // thread that reads it; the next check enforces that.
            ++calls;
            EXPECT_EQ(std::this_thread::get_id(), testThread);
            // The completion must receive the very object that was sent, so a copy would fail
            // here.
            EXPECT_EQ(&done, request.get());
            EXPECT_TRUE(done.IsDone());
        });
        EXPECT_TRUE(queue.PumpUntil([&] { return calls > 0; })) << request->Url();
        // One more pump lets a second completion that is already queued run, so that the count
        // below can catch it.
        queue.Pump();
        EXPECT_EQ(calls, 1);
        return request;
    }

    LoopbackServer server;
    ZKTest::TempDir dir{"zk-web"};
    MainQueue queue;
    // Declared last and therefore destroyed first, while the queue its poster points to and the
    // server still exist.
    std::unique_ptr<WebRequestService> service = std::make_unique<WebRequestService>(queue.Poster());
};

TEST(WebRequestResultNames, AreThePlatformNames) {
    EXPECT_STREQ(ToString(WebRequestResult::InProgress), "InProgress");
    EXPECT_STREQ(ToString(WebRequestResult::Success), "Success");
    EXPECT_STREQ(ToString(WebRequestResult::ConnectionError), "ConnectionError");
    EXPECT_STREQ(ToString(WebRequestResult::ProtocolError), "ProtocolError");
    EXPECT_STREQ(ToString(WebRequestResult::DataProcessingError), "DataProcessingError");
    // The number is pinned along with the name, so reordering the enumeration in a way that shifts
    // this value fails here.
    EXPECT_EQ(static_cast<int>(WebRequestResult::DataProcessingError), 4);
}

TEST(WebFormEncoding, PercentEncodesEverythingButUnreservedCharacters) {
    WebForm form;
    form.AddField("name", "a=b&c");
    // The two UTF-8 bytes of the accented letter are escaped one by one as %C3%A9. The space
    // becomes %20 and the literal plus %2B, so a decoder that reads plus as a space still gets the
    // right text back.
    form.AddField("text", "\xC3\xA9 ~-._+/");
    // An empty value keeps its name and equals sign, giving "empty=" at the end.
    form.AddField("empty", "");
    EXPECT_EQ(form.Encode(), "name=a%3Db%26c&text=%C3%A9%20~-._%2B%2F&empty=");
}

TEST(WebRequestConfiguration, RefusesHeaderInjectionAndBadMethods) {
    // Nothing is sent in this test. Each refusal has to come from the setter or the factory
    // itself, before any connection is tried.
    auto request = WebRequest::Get("http://127.0.0.1:1/");
    // The names cover line breaks, emptiness, a space and a colon; the values cover CR, LF and
    // NUL. The last value is built with an explicit length of 2, since a plain literal would stop
    // at the NUL and become the acceptable "1".
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"X-A\r\nX-B", "1"}, {"X-A\n", "1"}, {"", "1"}, {"Bad Name", "1"}, {"X:Y", "1"},
        {"X-A", "1\r\nX-B: 2"}, {"X-A", "1\n"}, {"X-A", "1\r"}, {"X-A", std::string("1\0", 2)},
    };
    for (const auto& [name, value] : bad)
        EXPECT_THROW(request->SetRequestHeader(name, value), std::invalid_argument) << name << " / " << value;
    EXPECT_THROW(WebRequest::Create("http://127.0.0.1:1/", "GE T"), std::invalid_argument);
    EXPECT_THROW(WebRequest::Create("http://127.0.0.1:1/", "GET\r\n"), std::invalid_argument);
    EXPECT_THROW(request->SetTimeout(-1), std::invalid_argument);
}

TEST_F(WebRequestTest, GetDeliversBodyStatusAndHeaders) {
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Answer", "42");
        res.set_content("hello world", "text/plain");
    });
    auto request = WebRequest::Get(server.Url("/hello"));
    // A request that was never sent already reads as InProgress, so Result alone cannot tell
    // unsent from running.
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->Result(), WebRequestResult::InProgress);
    Run(request);
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->Error(), std::nullopt);
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->Text(), "hello world");
    EXPECT_EQ(request->DownloadedBytes(), 11u);
    // The server set "X-Answer", so finding it under "x-answer" shows that the lookup ignores
    // case. A header that did not arrive gives nullopt, not an empty string.
    EXPECT_EQ(request->ResponseHeader("x-answer"), "42");
    EXPECT_EQ(request->ResponseHeader("X-Missing"), std::nullopt);
    EXPECT_EQ(request->Method(), "GET");
}

TEST_F(WebRequestTest, ErrorStatusIsProtocolErrorAndKeepsTheBody) {
    // An error status still counts as a complete answer: code and body stay readable, and Error
    // holds the status line. For 404 that is "HTTP/1.1 404 Not Found".
    struct Case {
        int status;
        const char* error;
    };
    for (Case c : {Case{404, "HTTP/1.1 404 Not Found"}, Case{500, "HTTP/1.1 500 Internal Server Error"},
                   Case{418, "HTTP/1.1 418 I'm a teapot"}}) {
        // The case is captured by value because the handler stays registered after this loop
        // variable is gone.
        server.Get("/status/" + std::to_string(c.status), [c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content("body of " + std::to_string(c.status), "text/plain");
        });
        auto request = Run(WebRequest::Get(server.Url("/status/" + std::to_string(c.status))));
        EXPECT_EQ(request->Result(), WebRequestResult::ProtocolError);
        EXPECT_EQ(request->ResponseCode(), c.status);
        EXPECT_EQ(request->Error(), c.error);
        EXPECT_EQ(request->Text(), "body of " + std::to_string(c.status));
    }
}

TEST_F(WebRequestTest, ClosedPortIsConnectionErrorWithoutResponse) {
    auto request = Run(WebRequest::Get("http://127.0.0.1:" + std::to_string(LoopbackServer::UnusedPort()) + "/"));
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->ResponseCode(), 0);
    ASSERT_TRUE(request->Error().has_value());
    // Leaving out the first letter matches both "Connect" and "connect", so the check does not
    // depend on how the message is capitalised.
    EXPECT_NE(request->Error()->find("onnect"), std::string::npos) << *request->Error();
}

TEST_F(WebRequestTest, SlowServerEndsWithRequestTimeout) {
    server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
        // The stall is far longer than the request's own limit. Ending in under eight seconds
        // therefore proves that the client gave up by itself and did not wait for the late answer.
        server.Stall(10s);
        res.set_content("late", "text/plain");
    });
    auto request = WebRequest::Get(server.Url("/slow"));
    request->SetTimeout(1);
    auto start = std::chrono::steady_clock::now();
    Run(request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request timeout");
    // No status line arrived before the limit, so the code stays 0 as it does for a refused
    // connection.
    EXPECT_EQ(request->ResponseCode(), 0);
}

TEST_F(WebRequestTest, JsonPostSendsContentTypeAndOnlyANonEmptyBody) {
    struct Seen {
        std::string contentType, contentLength, body;
        bool hasLength = false;
    };
    Seen seen;
    server.Post("/json", [&](const httplib::Request& req, httplib::Response& res) {
        // All fields are replaced on each call, so the second request cannot pass on values left
        // by the first.
        seen = {req.get_header_value("Content-Type"), req.get_header_value("Content-Length"), req.body,
                req.has_header("Content-Length")};
        res.set_content("{}", "application/json");
    });
    const std::string type = "application/json;charset=utf-8";

    auto empty = WebRequest::Create(server.Url("/json"), "POST");
    empty->SetRequestHeader("Content-Type", type);
    Run(empty);
    EXPECT_EQ(empty->Result(), WebRequestResult::Success);
    EXPECT_EQ(seen.contentType, type);
    EXPECT_EQ(seen.body, "");
    // A POST without a body may leave Content-Length out or send it as zero. Both are accepted,
    // and any other length is an error.
    if (seen.hasLength) {
        EXPECT_EQ(seen.contentLength, "0");
    }

    auto full = WebRequest::Post(server.Url("/json"), R"({"a":1})", type);
    Run(full);
    EXPECT_EQ(full->Result(), WebRequestResult::Success);
    EXPECT_EQ(seen.contentType, type);
    EXPECT_EQ(seen.body, R"({"a":1})");
}

TEST_F(WebRequestTest, RequestHeadersArriveAsLastSet) {
    std::vector<std::string> values;
    // This value survives only if the request arrives without a Content-Type header.
    std::string contentType = "absent";
    server.Put("/h", [&](const httplib::Request& req, httplib::Response&) {
        // Collects every header of that name, since reading just one would hide a duplicate. Had
        // both settings been sent, the list would hold two values instead of one.
        for (auto [it, end] = req.headers.equal_range("X-One"); it != end; ++it) values.push_back(it->second);
        if (req.has_header("Content-Type")) contentType = req.get_header_value("Content-Type");
    });
    auto request = WebRequest::Create(server.Url("/h"), "PUT");
    request->SetRequestHeader("X-One", "1");
    // Differs from the line above only in case, so it must replace the first value and not add a
    // second header.
    request->SetRequestHeader("x-one", "2");
    request->SetUploadBody(std::string_view("raw"));
    Run(request);
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(values, std::vector<std::string>{"2"});
    EXPECT_EQ(contentType, "absent");  // a raw body claims no type of its own
}

TEST_F(WebRequestTest, FormPostIsDecodedByTheServer) {
    std::string contentType, body;
    std::vector<std::pair<std::string, std::string>> received;
    server.Post("/form", [&](const httplib::Request& req, httplib::Response&) {
        contentType = req.get_header_value("Content-Type");
        body = req.body;
        for (const auto& [name, value] : req.params) received.emplace_back(name, value);
    });
    WebForm form;
    // The field values contain the characters that break a form when left unescaped: separators,
    // multi-byte text, plus signs and spaces.
    form.AddField("first", "a=b&c=d");
    form.AddField("text", "h\xC3\xA9llo w\xC3\xB6rld \xE2\x9C\x93 \xE4\xB8\xAD\xE6\x96\x87");
    form.AddField("plus", "1+1 = 2");
    auto request = Run(WebRequest::PostForm(server.Url("/form"), form));
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    // Only the position of the first field is checked on the raw body; the rest is compared after
    // decoding.
    EXPECT_EQ(body.rfind("first=", 0), 0u) << body;
    // Multimaps make the comparison independent of the order in which the server lists the
    // parameters, while repeated names would still count.
    std::multimap<std::string, std::string> expected(form.Fields().begin(), form.Fields().end());
    std::multimap<std::string, std::string> actual(received.begin(), received.end());
    EXPECT_EQ(actual, expected);
}

TEST_F(WebRequestTest, RedirectsAreFollowedWithinLimitsAndSchemes) {
    server.Get("/final", [](const httplib::Request&, httplib::Response& res) { res.set_content("landed", "text/plain"); });
    server.Get("/hop/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
        // "/hop/" is five characters long, so "/hop/4" leaves "4". Each hop redirects to the next
        // lower number, and zero redirects to the final page.
        int left = std::stoi(req.path.substr(5));
        res.set_redirect(left == 0 ? "/final" : "/hop/" + std::to_string(left - 1));
    });
    server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });

    // The path is 4, 3, 2, 1, 0 and then /final, which is exactly the number allowed.
    auto within = Run(WebRequest::Get(server.Url("/hop/4")));  // five redirects
    EXPECT_EQ(within->Result(), WebRequestResult::Success);
    EXPECT_EQ(within->Text(), "landed");

    // "/hop/5" needs a sixth redirect. The others use a scheme that is refused, whether reached by
    // redirect or given directly. All end the same way, and the empty text shows that neither a
    // redirect page nor a local file is handed out as an answer.
    for (const std::string& url : {server.Url("/hop/5"), server.Url("/to-file"),
                                   "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/", std::string("file:///etc/hostname")}) {
        auto request = Run(WebRequest::Get(url));
        EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError) << url;
        EXPECT_TRUE(request->Error().has_value()) << url;
        EXPECT_TRUE(request->Text().empty()) << url;
    }
}

TEST_F(WebRequestTest, ConnectionsAreKeptAliveBetweenRequests) {
    std::vector<int> ports;
    server.Get("/ka", [&](const httplib::Request& req, httplib::Response& res) {
        // This is the client's own port as the server sees it. A new connection would normally get
        // a different one, so equal ports mean that the connection was used again.
        ports.push_back(req.remote_port);
        res.set_content("ok", "text/plain");
    });
    // Run returns only after completion, so the first connection is idle and free for reuse when
    // the second request starts.
    Run(WebRequest::Get(server.Url("/ka")));
    Run(WebRequest::Get(server.Url("/ka")));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], ports[1]);
}

TEST_F(WebRequestTest, BrokenContentEncodingIsDataProcessingError) {
    server.Get("/gz", [](const httplib::Request&, httplib::Response& res) {
        // The header promises gzip while the body is plain text. Connection and status are both
        // fine, so the failure can only come from decoding.
        res.set_header("Content-Encoding", "gzip");
        res.set_content("this is not gzip at all", "application/octet-stream");
    });
    auto request = Run(WebRequest::Get(server.Url("/gz")));
    EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
    EXPECT_TRUE(request->Error().has_value());
}

TEST_F(WebRequestTest, AnAnswerPastItsLimitFailsCountedAfterInflating) {
    const std::string big(100000, 'a');
    const auto packed = Engine::Gzip::Compress(std::span(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    // 100000 equal bytes must pack to under 1000 for the gzip cases to mean anything. Counting
    // bytes as they travel would then let limits of 99999 and 4000 pass, so failing there shows
    // that the inflated size is what counts.
    ASSERT_LT(packed.size(), 1000u);
    server.Get("/plain", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "text/plain"); });
    server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        // A chunked answer announces no total length, so its limit can only be enforced while data
        // arrives. The provider is called again with a growing offset: 24 pieces of 4096 bytes, a
        // last one of 1696, then done.
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            if (offset < big.size()) sink.write(big.data() + offset, std::min<size_t>(4096, big.size() - offset));
            else sink.done();
            return true;
        });
    });
    server.Get("/bomb", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(std::string(packed.begin(), packed.end()), "text/plain");
    });
    // The limit is inclusive, so 100000 bytes pass at 100000 and fail at 99999. Zero means no
    // limit, as the first row shows.
    struct Case {
        const char* path;
        uint64_t limit;
        bool ok;
    } cases[] = {
        {"/plain", 0, true},     {"/plain", 100000, true},  {"/plain", 99999, false}, {"/chunked", 100000, true},
        {"/chunked", 5000, false}, {"/bomb", 100000, true}, {"/bomb", 99999, false},   {"/bomb", 4000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
        auto request = WebRequest::Get(server.Url(c.path));
        request->SetMaxResponseBytes(c.limit);
        Run(request);
        if (c.ok) {
            EXPECT_EQ(request->Result(), WebRequestResult::Success);
            EXPECT_EQ(request->Text(), big);
        } else {
            EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
            EXPECT_EQ(request->Error().value_or(""),
                      "The answer is larger than its limit of " + std::to_string(c.limit) + " bytes");
            // Whatever arrived before the limit was hit is dropped, so a caller never sees a
            // cut-off body.
            EXPECT_TRUE(request->Data().empty());
        }
    }
    // A download to a file past its limit leaves the target as it was.
    auto target = dir.Write("limited.bin", "old");
    auto file = WebRequest::Get(server.Url("/chunked"));
    // Half the size of the body, so the transfer is well under way when it fails.
    file->SetMaxResponseBytes(50000);
    file->DownloadToFile(target);
    Run(file);
    EXPECT_EQ(file->Result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(ZKTest::ReadFile(target), "old");
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
}

TEST_F(WebRequestTest, DownloadToFileReplacesTheTargetOnlyOnSuccess) {
    std::string payload;
    // Multiplying by 7 walks through all 256 byte values before repeating, since 7 and 256 share
    // no factor. The payload thus holds NUL and line-break bytes, and newline translation or a cut
    // at NUL would show in the comparison.
    for (int i = 0; i < 200000; ++i) payload.push_back(static_cast<char>(i * 7 % 256));
    server.Get("/file", [&](const httplib::Request&, httplib::Response& res) { res.set_content(payload, "application/octet-stream"); });
    server.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such file", "text/plain");
    });
    auto target = dir.Write("out.bin", "old content");
    // Data is collected under this name beside the target, and only a successful download takes
    // the target's place. It must be gone after every outcome.
    auto part = fs::path(target.string() + ".part");

    auto missing = WebRequest::Get(server.Url("/gone"));
    missing->DownloadToFile(target);
    Run(missing);
    EXPECT_EQ(missing->Result(), WebRequestResult::ProtocolError);
    // Even with a file as destination, the body of an error answer goes to Text, so the caller can
    // still read the server's explanation.
    EXPECT_EQ(missing->Text(), "no such file");
    EXPECT_EQ(ZKTest::ReadFile(target), "old content");
    EXPECT_FALSE(fs::exists(part));

    auto refused = WebRequest::Get("http://127.0.0.1:" + std::to_string(LoopbackServer::UnusedPort()) + "/file");
    refused->DownloadToFile(target);
    Run(refused);
    EXPECT_EQ(refused->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(ZKTest::ReadFile(target), "old content");
    EXPECT_FALSE(fs::exists(part));

    // The same failure with no earlier file at the target: it must not leave a new one behind.
    auto fresh = WebRequest::Get(server.Url("/gone"));
    fresh->DownloadToFile(dir / "never.bin");
    Run(fresh);
    EXPECT_FALSE(fs::exists(dir / "never.bin"));
    EXPECT_FALSE(fs::exists(dir / "never.bin.part"));

    auto good = WebRequest::Get(server.Url("/file"));
    good->DownloadToFile(target);
    Run(good);
    EXPECT_EQ(good->Result(), WebRequestResult::Success);
    // The bytes are counted although they went to the file and Data stays empty.
    EXPECT_EQ(good->DownloadedBytes(), payload.size());
    EXPECT_TRUE(good->Data().empty());
    EXPECT_EQ(ZKTest::ReadFile(target), payload);
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(WebRequestTest, DownloadToUnusablePathIsDataProcessingError) {
    server.Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content("data", "text/plain"); });
    auto notAFolder = dir.Write("plain.txt", "x");
    fs::create_directory(dir / "folder");
    // The first target has a regular file as its parent, so nothing can be created there. The
    // second is an existing directory, which a finished download must not replace.
    for (const fs::path& target : {notAFolder / "out.bin", dir / "folder"}) {
        auto request = WebRequest::Get(server.Url("/file"));
        request->DownloadToFile(target);
        Run(request);
        EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError) << target;
        EXPECT_TRUE(request->Error().has_value());
        EXPECT_FALSE(fs::exists(target.string() + ".part")) << target;
    }
    // Neither obstacle may be changed by the failed attempts.
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(ZKTest::ReadFile(notAFolder), "x");
}

TEST_F(WebRequestTest, UntrustedCertificateFailsUnlessItsCaIsAdded) {
    // Two servers are needed because the last part of the test requires a certificate that the
    // added CA does not vouch for.
    LoopbackServer secure(LoopbackServer::Scheme::Https);
    LoopbackServer other(LoopbackServer::Scheme::Https);
    for (auto* s : {&secure, &other})
        s->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });

    auto untrusted = Run(WebRequest::Get(secure.Url("/")));
    EXPECT_EQ(untrusted->Result(), WebRequestResult::ConnectionError);
    // The handshake failed before any HTTP was exchanged, so there is no status to report.
    EXPECT_EQ(untrusted->ResponseCode(), 0);
    ASSERT_TRUE(untrusted->Error().has_value());
    EXPECT_NE(untrusted->Error()->find("certificate"), std::string::npos) << *untrusted->Error();

    // This second service posts into the same queue, which is why Run can pump for it without
    // changes. As a local it is destroyed before the fixture's queue.
    WebRequestService trusting(queue.Poster(), {.extraCaFile = secure.CertificateFile().string()});
    auto trusted = Run(WebRequest::Get(secure.Url("/")), &trusting);
    EXPECT_EQ(trusted->Result(), WebRequestResult::Success) << trusted->Error().value_or("");
    EXPECT_EQ(trusted->Text(), "secret");

    // The added CA widens trust by exactly that CA: other certificates are still checked.
    auto stranger = Run(WebRequest::Get(other.Url("/")), &trusting);
    EXPECT_EQ(stranger->Result(), WebRequestResult::ConnectionError);

    // A CA file that cannot be loaded is reported by the constructor, not by the first request
    // that would need it.
    EXPECT_THROW(WebRequestService(queue.Poster(), {.extraCaFile = (dir / "missing.pem").string()}), std::runtime_error);
}

TEST_F(WebRequestTest, AbortEndsTheRequestAndRemovesThePartialFile) {
    // Set by the server's handler and read by the test thread, hence atomic.
    std::atomic<bool> arrived{false};
    server.Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            sink.write("partial", 7);
            arrived = true;
            // Keeps the response open, so the abort has an unfinished transfer to end.
            server.Stall(10s);
            sink.done();
            return true;
        });
    });
    server.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });

    auto target = dir / "stream.bin";
    auto request = WebRequest::Get(server.Url("/stream"));
    request->DownloadToFile(target);
    int calls = 0;
    // Run cannot be used here, because it would block until the request ends and leave no moment
    // to abort.
    service->Send(request, [&](WebRequest&) { ++calls; });
    // Waiting for the partial file as well as for the handler makes sure there is something on
    // disk for the abort to clean up.
    ASSERT_TRUE(queue.PumpUntil([&] { return arrived.load() && fs::exists(target.string() + ".part"); }));
    request->Abort();
    ASSERT_TRUE(queue.PumpUntil([&] { return calls > 0; }));
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request aborted");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target.string() + ".part"));

    // Aborting before sending: the request never reaches the server.
    int before = server.RequestCount();
    auto early = WebRequest::Get(server.Url("/ok"));
    early->Abort();
    // Sending a request that was aborted beforehand is still allowed, and its completion arrives
    // through the queue like any other.
    Run(early);
    EXPECT_EQ(early->Error(), "Request aborted");
    EXPECT_EQ(server.RequestCount(), before);

    // The service goes on serving.
    EXPECT_EQ(Run(WebRequest::Get(server.Url("/ok")))->Result(), WebRequestResult::Success);
    queue.Pump();
    // Later traffic and one more pump must not complete the aborted request a second time.
    EXPECT_EQ(calls, 1);
    // A request can be used once: after it was sent, both sending it again and changing its
    // settings throw logic_error.
    EXPECT_THROW(service->Send(request), std::logic_error);
    EXPECT_THROW(request->SetTimeout(3), std::logic_error);
}

TEST_F(WebRequestTest, ShutdownAbortsWhatIsInFlightAndLaterSends) {
    std::atomic<bool> arrived{false};
    server.Get("/hang", [&](const httplib::Request&, httplib::Response& res) {
        arrived = true;
        server.Stall(10s);
        res.set_content("late", "text/plain");
    });
    auto inFlight = WebRequest::Get(server.Url("/hang"));
    auto queued = WebRequest::Get(server.Url("/hang"));
    int calls = 0;
    auto count = [&](WebRequest&) { ++calls; };
    service->Send(inFlight, count);
    // Without this wait, shutdown could come before the request reached the server, and the
    // in-flight case would go untested.
    ASSERT_TRUE(queue.PumpUntil([&] { return arrived.load(); }));
    service->Shutdown();
    // A second shutdown must do nothing: it may not complete the request again.
    service->Shutdown();
    ASSERT_TRUE(queue.PumpUntil([&] { return calls == 1; }));
    EXPECT_EQ(inFlight->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(inFlight->Error(), "Request aborted");

    // After shutdown Send still accepts a request and does not throw, so callers get their
    // completion in the usual way, with the abort as its result.
    service->Send(queued, count);
    EXPECT_EQ(calls, 1);  // delivered through the queue, not inside Send
    EXPECT_FALSE(queued->IsDone());
    EXPECT_EQ(queue.Pending(), 1u);
    queue.Pump();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(queued->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(queued->Error(), "Request aborted");
}

TEST_F(WebRequestTest, FiftyConcurrentRequestsAllComplete) {
    server.Get("/n", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("n=" + req.get_param_value("i"), "text/plain");
    });
    constexpr int kCount = 50;
    std::vector<std::shared_ptr<WebRequest>> requests;
    // Needs no lock because the completions run on the test thread. Inserting an index twice
    // returns false, which catches a request completed twice.
    std::set<int> completed;
    auto testThread = std::this_thread::get_id();
    for (int i = 0; i < kCount; ++i) {
        requests.push_back(WebRequest::Get(server.Url("/n?i=" + std::to_string(i))));
        // The index is captured by value, since the loop variable has moved on by the time the
        // completion runs.
        service->Send(requests.back(), [&, i, testThread](WebRequest&) {
            EXPECT_EQ(std::this_thread::get_id(), testThread);
            EXPECT_TRUE(completed.insert(i).second);
        });
    }
    ASSERT_TRUE(queue.PumpUntil([&] { return completed.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(requests[i]->Result(), WebRequestResult::Success) << requests[i]->Error().value_or("");
        // The server echoes the index from the query, so answers swapped between requests would
        // show here.
        EXPECT_EQ(requests[i]->Text(), "n=" + std::to_string(i));
    }
}

}  // namespace
