// The web request manager against real HTTP and HTTPS servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Framework/OldFramework/WebRequest/BypassCertificate.h"
#include "BuiltinAOT/Framework/OldFramework/WebRequest/WebRequestMgr.h"
#include "support/LoopbackServer.h"

using namespace ZK::FW;
using Engine::WebRequestResult;
using ZKTest::LoopbackServer;
using namespace std::chrono_literals;
using Result = WebRequestMgr::WebRequestResult;

namespace {

// Each test starts with a server that has the routes /ok and /missing, and with a running player
// whose scene holds one manager. Requests are made through `manager`, and the tests then run
// frames themselves until the answer arrives.
class WebRequestMgrTest : public ZKTest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        StartPlayer();
        server.Post("/ok", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("echo:" + req.body, "application/json");
        });
        server.Post("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
    }
    void TearDown() override {
        server.Release();
        player.reset();
        FrameworkTest::TearDown();
    }

    // May be called again within a test. The old player is destroyed before the new one is built,
    // so two never exist at once, and `manager` is replaced: a copy of the old pointer must not be
    // used afterwards.
    void StartPlayer(const std::string& extraCaFile = {}) {
        player.reset();
        auto config = ZKTest::ManualPlayerConfig(dir);
        config.extraCaFile = extraCaFile;
        player = std::make_unique<Engine::Player>(config);
        manager = Engine::SceneObject::Create("Web")->AddComponent<WebRequestMgr>();
    }

    // Runs frames until `done` holds (the network works in real time beside the loop).
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
        // `done` is tested before the deadline, so a condition that already holds returns true
        // without running a frame. Each pass hands the player 0.016 s but sleeps about 1 ms, so
        // player time does not follow the real time that the limit is measured in.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player->RunFrame(0.016);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // A task that does not complete within the limit is recorded as a test failure, but the
    // function goes on to GetResult, since it has to return a value.
    Result Await(Engine::Task<Result> task) {
        EXPECT_TRUE(RunUntil([&] { return task.IsCompleted(); }));
        return task.GetResult();
    }

    LoopbackServer server;
    std::unique_ptr<Engine::Player> player;
    WebRequestMgr* manager = nullptr;
};

}  // namespace

TEST_F(WebRequestMgrTest, AwaitablePostJsonReportsSuccessAndFailuresInTheResult) {
    Result ok = Await(manager->PostJson(server.Url("/ok"), R"({"v":1})", 5));
    EXPECT_TRUE(ok.Success());
    EXPECT_FALSE(ok.HasError());
    EXPECT_EQ(ok.ErrorDescription, std::nullopt);
    EXPECT_EQ(ok.ResponseCode, 200);
    // The "echo:" prefix is added by the server, so this also proves that the JSON reached it
    // unchanged.
    EXPECT_EQ(ok.ResponseContent, R"(echo:{"v":1})");

    // A 404 is still an answer, so code and body are kept beside the error. The refused connection
    // further down has no answer, and its code is 0.
    Result missing = Await(manager->PostJson(server.Url("/missing"), "{}", 5));
    EXPECT_EQ(missing.Result, WebRequestResult::ProtocolError);
    EXPECT_TRUE(missing.HasError());
    EXPECT_EQ(missing.ResponseCode, 404);
    EXPECT_EQ(missing.ResponseContent, "no such thing");
    ASSERT_TRUE(missing.ErrorDescription.has_value());
    // The expected line is built from the description in the result, so the test fixes the format
    // of the log line and not the wording of the error. The assertion above guards the
    // dereference.
    EXPECT_TRUE(logHelper->Contains(Log::ELogLevel::Info,
                                    "NetworkManager PostJson err, url: " + server.Url("/missing") +
                                        ", errType:ProtocolError, error: " + *missing.ErrorDescription +
                                        ", responseCode:404"));

    // No server listens on this port, so the connection itself fails and no HTTP status can come
    // back.
    const std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackServer::UnusedPort()) + "/";
    Result refused = Await(manager->PostJson(closed, "{}", 5));
    EXPECT_EQ(refused.Result, WebRequestResult::ConnectionError);
    EXPECT_EQ(refused.ResponseCode, 0);
}

TEST_F(WebRequestMgrTest, ASlowerServerThanTheTimeOutFailsTheRequestNotTheAwait) {
    server.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
        server.Stall(10s);
        res.set_content("late", "text/plain");
    });
    // The server stalls for 10 s against a limit of 1. The task still completes normally, and the
    // timeout is told by the result: the same error kind and code 0 as for a refused connection.
    Result slow = Await(manager->PostJson(server.Url("/slow"), "{}", 1));
    EXPECT_EQ(slow.Result, WebRequestResult::ConnectionError);
    EXPECT_EQ(slow.ResponseCode, 0);
}

TEST_F(WebRequestMgrTest, AnEmptyJsonBodySendsTheHeaderButNoBody) {
    // `body` starts as "unset" so that an empty string at the end can only come from the handler.
    // The handler fills both variables before it answers, and the test reads them after the answer
    // has arrived.
    std::string contentType, body = "unset";
    server.Post("/empty", [&](const httplib::Request& req, httplib::Response& res) {
        contentType = req.get_header_value("Content-Type");
        body = req.body;
        res.set_content("ok", "text/plain");
    });
    EXPECT_TRUE(Await(manager->PostJson(server.Url("/empty"), "", 5)).Success());
    EXPECT_EQ(contentType, "application/json;charset=utf-8");
    EXPECT_EQ(body, "");
}

TEST_F(WebRequestMgrTest, PostSplitsPairsAtTheirFirstEqualsSign) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string contentType;
    server.Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        contentType = req.get_header_value("Content-Type");
        for (const auto& [k, v] : req.params) fields.emplace_back(k, v);
        res.set_content("thanks", "text/plain");
    });
    std::optional<std::pair<std::string, std::string>> answer;
    // Cut at each &, the text gives "token=a=b==", "flag", an empty piece, "name=zk " and "x=1".
    // The first piece is split at its first = only, so the value is "a=b=="; "flag" gets an empty
    // value, the empty piece is dropped, and the space after "zk" survives the encoding.
    manager->Post(server.Url("/form"), "token=a=b==&flag&&name=zk &x=1",
                  [&](const std::string& error, const std::string& text) { answer.emplace(error, text); });
    ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, (std::pair<std::string, std::string>{"", "thanks"}));
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    // Sorting keeps the comparison independent of the order in which the server lists the fields.
    std::sort(fields.begin(), fields.end());
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{
                          {"flag", ""}, {"name", "zk "}, {"token", "a=b=="}, {"x", "1"}}));
}

TEST_F(WebRequestMgrTest, RoutinesReportEveryFailureThroughTheirCallback) {
    std::optional<std::tuple<std::string, std::string, int64_t>> coded;
    // This form also passes the status code. The callback gets the error and the body of the 404
    // page together, so a failure does not hide what the server said.
    manager->PostJsonWithStatusCode(
        server.Url("/missing"), "{}",
        [&](const std::string& e, const std::string& t, int64_t c) { coded.emplace(e, t, c); }, 5);
    ASSERT_TRUE(RunUntil([&] { return coded.has_value(); }));
    EXPECT_FALSE(std::get<0>(*coded).empty());
    EXPECT_EQ(std::get<1>(*coded), "no such thing");
    EXPECT_EQ(std::get<2>(*coded), 404);

    // A body that cannot be decoded is a data-processing error: a failure too.
    server.Post("/garbled", [](const httplib::Request&, httplib::Response& res) {
        // The header announces gzip but the body is plain text. The response arrives with status
        // 200 and fails only at decoding, which is why the log line below pairs code 200 with an
        // error.
        res.set_header("Content-Encoding", "gzip");
        res.set_content("this is not gzip", "application/json");
    });
    std::optional<std::string> error;
    manager->PostJson(server.Url("/garbled"), "{}", [&](const std::string& e, const std::string&) { error = e; }, 5);
    ASSERT_TRUE(RunUntil([&] { return error.has_value(); }));
    EXPECT_FALSE(error->empty());
    EXPECT_TRUE(logHelper->Contains(Log::ELogLevel::Info, "NetworkManager post err, url: " + server.Url("/garbled") +
                                                              ", code: 200, err: " + *error));

    std::optional<std::string> ok;
    manager->PostJson(server.Url("/ok"), "[]", [&](const std::string& e, const std::string& t) { ok = e + "|" + t; }, 5);
    ASSERT_TRUE(RunUntil([&] { return ok.has_value(); }));
    // The text before the bar is the error, empty on success; the rest is the body.
    EXPECT_EQ(*ok, "|echo:[]");

    // An empty callback is refused by the call itself with an exception, as there would be no way
    // to report the outcome later.
    EXPECT_THROW(manager->PostJson(server.Url("/ok"), "{}", WebRequestMgr::Callback(), 5), std::runtime_error);
}

TEST_F(WebRequestMgrTest, GetAndSaveFileWritesTheBodyAndReportsFailure) {
    server.Get("/file.bin", [](const httplib::Request&, httplib::Response& res) {
        // The length is given because the content begins with a zero byte, at which a string built
        // from the bare literal would end. Two bytes plus the seven of "payload" make 9.
        res.set_content(std::string("\x00\x01payload", 9), "application/octet-stream");
    });
    const std::string target = (dir / "file.bin").string();
    std::optional<std::tuple<bool, std::string, std::string>> done;
    manager->GetAndSaveFile(server.Url("/file.bin"), target,
                            [&](bool s, const std::string& u, const std::string& p) { done.emplace(s, u, p); });
    ASSERT_TRUE(RunUntil([&] { return done.has_value(); }));
    EXPECT_EQ(*done, std::make_tuple(true, server.Url("/file.bin"), target));
    EXPECT_EQ(ZKTest::ReadFile(target), std::string("\x00\x01payload", 9));

    // The download itself would succeed here; the target folder does not exist, so the failure
    // comes from writing the file and must still reach the callback.
    std::optional<bool> failed;
    manager->GetAndSaveFile(server.Url("/file.bin"), (dir / "no/such/folder/f.bin").string(),
                            [&](bool s, const std::string&, const std::string&) { failed = s; });
    ASSERT_TRUE(RunUntil([&] { return failed.has_value(); }));
    EXPECT_FALSE(*failed);
    manager->GetAndSaveFile(server.Url("/file.bin"), (dir / "again.bin").string());  // no callback
    // Without a callback, the file appearing on disk is the only sign the test can wait for.
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(dir / "again.bin"); }));
}

TEST_F(WebRequestMgrTest, UntrustedCertificatesFailAsConnectionErrors) {
    EXPECT_TRUE(BypassCertificate::Exist());
    LoopbackServer secure(LoopbackServer::Scheme::Https);
    secure.Post("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    Result untrusted = Await(manager->PostJson(secure.Url("/ok"), "{}", 5));
    EXPECT_EQ(untrusted.Result, WebRequestResult::ConnectionError);
    // The request is given up before any content is handed over: "secret" must not show up in the
    // result.
    EXPECT_EQ(untrusted.ResponseContent, "");

    StartPlayer(secure.CertificateFile().string());  // the same server, its CA now trusted
    // `manager` now belongs to the new player, which was configured with the server's certificate
    // file. The server is the same one as before, so only the trust setting has changed.
    Result trusted = Await(manager->PostJson(secure.Url("/ok"), "{}", 5));
    EXPECT_TRUE(trusted.Success()) << trusted.ErrorDescription.value_or("");
    EXPECT_EQ(trusted.ResponseContent, "secret");
}

TEST_F(WebRequestMgrTest, RoutinesStopWithTheManagerAndAnInterruptedAwaitStillFails) {
    server.Post("/hang", [this](const httplib::Request&, httplib::Response& res) {
        server.Stall(10s);
        res.set_content("late", "text/plain");
    });
    bool called = false;
    manager->PostJson(server.Url("/hang"), "{}", [&](const std::string&, const std::string&) { called = true; }, 0);
    player->RunFrames(3);
    // Destroying the scene object takes the manager with it while the request is in flight. The
    // routine stops with its component, so the callback does not run, not even with an error.
    Engine::Object::Destroy(manager->GetSceneObject());
    player->RunFrames(3);
    EXPECT_FALSE(called);

    auto* other = Engine::SceneObject::Create("Web2")->AddComponent<WebRequestMgr>();
    auto pending = other->PostJson(server.Url("/hang"), "{}", 0);
    player->RunFrames(3);
    player.reset();  // the player shuts down with the request in flight
    // No player is left to run frames, so Await cannot be used here. Shutdown itself must have
    // completed the task, or code waiting on it would hang for good.
    ASSERT_TRUE(pending.IsCompleted());
    Result interrupted = pending.GetResult();
    EXPECT_EQ(interrupted.Result, WebRequestResult::ConnectionError);
    EXPECT_TRUE(interrupted.ErrorDescription.has_value());
    // Checked a second time because the shutdown of the player must not fire the callback of the
    // stopped routine either.
    EXPECT_FALSE(called);
}
