// Web requests awaited from tasks on the player's loop.
#include <gtest/gtest.h>

#include "Engine/Player.h"
#include "Engine/WebRequestAwait.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

using namespace Engine;

TEST(WebRequestAwait, CompletesOnTheMainThreadInsideTheLoop) {
    ZKTest::TempDir dir;
    ZKTest::LoopbackServer server;
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
    PlayerConfig config;
    config.manualClock = true;
    config.persistentDataPath = dir.Str();
    Player player(config);
    std::string body;
    bool onMain = false;
    auto fetch = [&]() -> Task<> {
        auto request = co_await SendWebRequest(WebRequest::Get(server.Url("/hello")));
        // Read after the co_await, so it tells which thread resumed the coroutine, not which one
        // started it.
        onMain = Player::IsMainThread();
        body = request->Text();
    };
    auto task = fetch();
    // An assertion rather than an expectation, so a timeout ends the test before GetResult is
    // called on an unfinished task.
    ASSERT_TRUE(player.PumpUntil([&] { return task.IsCompleted(); }));
    task.GetResult();
    EXPECT_EQ(body, "hi");
    EXPECT_TRUE(onMain);
}

TEST(WebRequestAwait, ShutdownWithARequestInFlightUnwindsTheTask) {
    ZKTest::TempDir dir;
    ZKTest::LoopbackServer server;
    server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        server.Stall(std::chrono::seconds(5));
        res.set_content("late", "text/plain");
    });
    // Lives outside the block because the coroutine writes it while the player is being destroyed
    // at the block's end.
    std::optional<WebRequestResult> outcome;
    {
        // The coroutine lambda outlives the player: the player's shutdown resumes its coroutine, which reads its
        // captures through the lambda object.
        auto fetch = [&]() -> Task<> {
            auto request = co_await SendWebRequest(WebRequest::Get(server.Url("/slow")));
            outcome = request->Result();
        };
        PlayerConfig config;
        config.manualClock = true;
        config.persistentDataPath = dir.Str();
        Player player(config);
        // The task handle is given up here, so outcome is the only trace of how the coroutine
        // ended.
        fetch().Forget();
        player.RunFrames(3);
    }
    server.Release();
    // A value here proves that the coroutine was resumed past its co_await and not merely dropped
    // while suspended; the result it saw is a connection error.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, WebRequestResult::ConnectionError);
}
