// Coroutine tasks on the player's loop.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "Engine/Log.h"
#include "Engine/Component.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "Engine/Task.h"
#include "Engine/Time.h"

using namespace Engine;

namespace {
// Runs coroutines on a Player that the tests step by hand, so the frame or time at which a task
// resumes can be checked. A task body runs at the call up to its first wait, then goes on inside a
// later RunFrame, RunFrames or PumpUntil. Other threads hand results in through a
// TaskCompletionSource, and Post queues work for the loop. Bodies record what they saw in locals
// captured by reference, which the test reads between frames.
PlayerConfig Manual() {
    PlayerConfig c;
    c.manualClock = true;
    return c;
}
}  // namespace

TEST(Task, StartsAtOnceAndResumesOnLaterFrames) {
    Player player(Manual());
    std::vector<int> frames;
    auto body = [&]() -> Task<int> {
        frames.push_back(Time::FrameCount());
        co_await NextFrame();
        frames.push_back(Time::FrameCount());
        co_await DelayFrame(3);
        frames.push_back(Time::FrameCount());
        co_return 7;
    };
    Task<int> t = body();
    EXPECT_EQ(frames, std::vector<int>{0});
    // The first frame ends NextFrame at count 1, and DelayFrame(3) then ends at 1 + 3 = 4, so five
    // frames are enough.
    player.RunFrames(5, 0.01);
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.GetResult(), 7);
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 4}));
}

TEST(Task, DelaysInScaledAndRealTime) {
    Player player(Manual());
    // At half speed one scaled second takes two real ones, which separates the two kinds of delay.
    Time::SetTimeScale(0.5f);
    double scaledDoneAt = -1, realDoneAt = -1;
    // Coroutine lambdas must outlive their tasks: their captures live in the closure.
    auto scaledBody = [&]() -> Task<> {
        co_await Delay(1.0);
        scaledDoneAt = Time::UnscaledTime();
    };
    auto realBody = [&]() -> Task<> {
        co_await Delay(1.0, DelayType::Realtime);
        realDoneAt = Time::UnscaledTime();
    };
    auto scaled = scaledBody();
    auto real = realBody();
    // 30 steps of 0.1 make 3 real seconds, past both expected ends.
    for (int i = 0; i < 30; ++i) player.RunFrame(0.1);
    // A task resumes only when a frame runs, so it may be late by one step of 0.1; the rest of the
    // tolerance is for rounding.
    EXPECT_NEAR(realDoneAt, 1.0, 0.11);
    EXPECT_NEAR(scaledDoneAt, 2.0, 0.11);
}

TEST(Task, AwaitingAnotherTaskCarriesValuesAndExceptions) {
    Player player(Manual());
    auto inner = [](bool fail) -> Task<std::string> {
        co_await NextFrame();
        // Thrown after the first suspension, when the call to inner has already returned. The task
        // has to carry the exception to whoever awaits it.
        if (fail) throw std::runtime_error("inner failed");
        co_return "ok";
    };
    std::string got, error;
    auto outerBody = [&]() -> Task<> {
        got = co_await inner(false);
        try {
            co_await inner(true);
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    auto outer = outerBody();
    // The two inner tasks run one after the other and wait one frame each, so the third frame is
    // to spare.
    player.RunFrames(3);
    EXPECT_TRUE(outer.IsCompleted());
    EXPECT_EQ(got, "ok");
    EXPECT_EQ(error, "inner failed");
}

TEST(Task, ForgottenTaskLogsItsExceptionButNotCancellation) {
    Player player(Manual());
    LogCapture log;
    CancellationTokenSource cts;
    auto failing = []() -> Task<> {
        co_await NextFrame();
        throw std::runtime_error("lost?");
    };
    // The token is taken by value, so the coroutine has its own copy after the calling statement
    // ends.
    auto waiting = [](CancellationToken token) -> Task<> { co_await WaitUntil([] { return false; }, token); };
    // After Forget no one holds the task to ask for its result, so the log is the only place where
    // the exception can show.
    failing().Forget();
    waiting(cts.Token()).Forget();
    cts.Cancel();
    player.RunFrames(2);
    EXPECT_TRUE(log.Contains(LogType::Exception, "lost?"));
    // Exactly one: the cancelled wait ended without an entry of its own.
    EXPECT_EQ(log.Count(LogType::Exception), 1u);
}

TEST(Task, ThreadPoolAndBackToMain) {
    Player player(Manual());
    std::thread::id worker, back;
    auto body = [&]() -> Task<> {
        co_await SwitchToThreadPool();
        worker = std::this_thread::get_id();
        co_await SwitchToMainThread();
        back = std::this_thread::get_id();
    };
    auto t = body();
    // The main loop has to keep running on this thread, or the switch back to it would never be
    // served.
    EXPECT_TRUE(player.PumpUntil([&] { return t.IsCompleted(); }));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(back, std::this_thread::get_id());
}

TEST(Task, WhenAllEndOfFrameAndCompletionSource) {
    Player player(Manual());
    TaskCompletionSource<int> source;
    std::vector<std::string> order;
    auto a = [&]() -> Task<int> { co_return co_await source.GetTask() + 1; };
    auto b = [&]() -> Task<int> {
        co_await WaitForEndOfFrame();
        order.push_back("end of frame");
        co_return 10;
    };
    // An empty list leaves nothing to wait for; its task is checked at the end.
    auto all = WhenAll(std::vector<Task<int>>{});
    std::vector<Task<int>> tasks;
    tasks.push_back(a());
    tasks.push_back(b());
    auto both = WhenAll(std::move(tasks));
    player.RunFrame(0.01);
    // The frame has passed its end, so b can finish, but a still waits for the source.
    EXPECT_FALSE(both.IsCompleted());
    // Joined at once, so the result is set before the next frame starts.
    std::thread([&] { source.TrySetResult(4); }).join();
    player.RunFrames(2);
    ASSERT_TRUE(both.IsCompleted());
    // Results follow the order of the list and not of completion: a gives 4 + 1 = 5 and comes
    // first although b finished earlier.
    EXPECT_EQ(both.GetResult(), (std::vector<int>{5, 10}));
    EXPECT_TRUE(all.IsCompleted());
}

// A script that records, in its update hook, what posted work did before it.
class UpdateProbe : public ScriptComponent {
public:
    std::function<void()> onUpdate;
    void Update() override {
        if (onUpdate) onUpdate();
    }
};

TEST(Task, WhatFinishedBetweenFramesTakesEffectInTheNextFramesUpdateAndChainsWaitNoFrame) {
    Player player(Manual());
    player.RunFrame(0.01);
    // A result that arrived between two frames resumes its task before the next frame's update hooks.
    TaskCompletionSource<int> source;
    int got = 0;
    auto waiter = [&]() -> Task<> { got = co_await source.GetTask(); };
    auto t = waiter();
    std::thread([&] { source.TrySetResult(3); }).join();
    int seenInUpdate = -1;
    auto* probe = SceneObject::Create("Probe")->AddComponent<UpdateProbe>();
    // Tells the cases apart: -1 if the hook never ran, 0 if it ran before the waiter resumed, 3 if
    // after.
    probe->onUpdate = [&] { seenInUpdate = got; };
    player.RunFrame(0.01);
    EXPECT_EQ(seenInUpdate, 3);
    probe->onUpdate = nullptr;

    // A chain of results that are already there: each link completes the next within the same phase.
    std::vector<TaskCompletionSource<int>> links(5);
    std::vector<int> frames;
    auto chain = [&]() -> Task<> {
        for (auto& link : links) {
            frames.push_back(co_await link.GetTask());
        }
    };
    auto c = chain();
    // The results are posted from within posted work, one piece per link. The chain awaits a link
    // only after the one before has resumed it.
    player.Post([&] {
        for (size_t i = 0; i < links.size(); ++i)
            player.Post([&, i] { links[i].TrySetResult(Time::FrameCount()); });
    });
    // The count that the coming frame will have; five equal entries mean that no link cost a
    // frame.
    const int frame = Time::FrameCount() + 1;
    player.RunFrame(0.01);
    ASSERT_TRUE(c.IsCompleted());
    EXPECT_EQ(frames, std::vector<int>(5, frame));

    // Work that posts itself again cannot hold the frame; work posted for the next frame waits for it.
    int rounds = 0;
    bool stop = false;
    // Posts itself again until stop is set, so a loop that drained the queue until empty would
    // never leave the frame.
    std::function<void()> again = [&] {
        if (stop) return;
        ++rounds;
        player.Post(again);
    };
    player.Post(again);
    int posted = 0, later = 0;
    player.Post([&] {
        posted = Time::FrameCount();
        player.GetScheduler().PostNextFrame([&] { later = Time::FrameCount(); });
    });
    player.RunFrame(0.01);
    EXPECT_GE(rounds, 1);
    EXPECT_LE(rounds, 2 * Scheduler::kPostedRounds);  // the frame start's rounds and the task phase's
    // Still 0, so the work given to PostNextFrame did not run in the frame that posted it.
    EXPECT_EQ(later, 0);
    player.RunFrame(0.01);
    EXPECT_EQ(later, posted + 1);
    stop = true;
    player.RunFrame(0.01);  // the last copy of the work that posts itself ends before its state does
}

TEST(Task, ShutdownUnwindsWaitingTasks) {
    std::atomic<int> unwound{0};
    {
        // Declared first in the block, so destroyed last, after the lambdas below. Each Guard
        // therefore holds its own reference to the counter, which lives outside the block.
        Player player(Manual());
        TaskCompletionSource<> never;
        auto waitForever = [&]() -> Task<> {
            struct Guard {
                std::atomic<int>& n;
                ~Guard() { ++n; }
            } g{unwound};
            co_await never.GetTask();
        };
        auto delayForever = [&]() -> Task<> {
            struct Guard {
                std::atomic<int>& n;
                ~Guard() { ++n; }
            } g{unwound};
            co_await Delay(1000);
        };
        waitForever().Forget();
        delayForever().Forget();
        // Lets both tasks reach a frame while waiting; neither can finish in it.
        player.RunFrame(0.01);
    }
    EXPECT_EQ(unwound.load(), 2);
}

namespace {
// Counts living instances. Copies of a shared_ptr to one do not change the count.
struct Owned {
    static inline int alive = 0;
    Owned() { ++alive; }
    ~Owned() { --alive; }
};
// The safe form of a condition whose captures own something: the lambda is named before the co_await.
Task<> WaitForOwner(std::shared_ptr<Owned> owned, bool* ready, CancellationToken token) {
    auto condition = [owned, ready] { return *ready; };
    co_await WaitUntil(condition, token);
    // With a single owner alive this is false at once, so the second wait ends without anything
    // else having to change.
    auto notYet = [owned] { return Owned::alive > 1; };
    co_await WaitWhile(notYet);
}
}  // namespace

TEST(Task, ConditionsWhoseCapturesOwnSomethingAreNamedBeforeTheAwait) {
    Player player(Manual());
    bool ready = false;
    CancellationTokenSource source;
    {
        Task<> t = WaitForOwner(std::make_shared<Owned>(), &ready, source.Token());
        player.RunFrames(2, 0.01);
        EXPECT_FALSE(t.IsCompleted());
        // The caller's temporary pointer is gone by now; the coroutine's own copies keep the
        // object alive.
        EXPECT_EQ(Owned::alive, 1);
        ready = true;
        player.RunFrames(2, 0.01);
        EXPECT_TRUE(t.IsCompleted());
    }
    EXPECT_EQ(Owned::alive, 0);  // released once: under the sanitizers a second destruction fails the run
}
