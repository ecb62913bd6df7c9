// Awaits of a package operation that a cancellation token can end: every order of completion and
// cancellation, a token cancelled before the await or from another thread, and the player's shutdown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Bundles/AsyncOperationBase.h"
#include "Engine/Player.h"
#include "Engine/Task.h"

using namespace Engine;
using Engine::Bundles::AsyncOperationBase;

namespace {

// An operation that is already processing when built, so an await has something to wait for. The
// test alone decides when it finishes, through Complete.
class TestOperation final : public AsyncOperationBase {
public:
    TestOperation() { SetProcessing(); }
    const char* TypeName() const override { return "TestOperation"; }
    void Complete() { Finish(true); }
};

// How the await ended, once per resumption; outlives the task so that a late resumption would show.
struct Ends {
    // A list and not a flag, so that a second resumption would appear as a second entry.
    std::vector<std::string> ends;
    std::thread::id thread;
};

// The parameters are taken by value, so the coroutine's frame holds its own references while it is
// suspended. The shared Ends stays readable after the task is destroyed.
Task<> AwaitOperation(std::shared_ptr<AsyncOperationBase> operation, CancellationToken token,
                      std::shared_ptr<Ends> out) {
    try {
        co_await operation->WithCancellation(token);
        out->ends.push_back("completed");
    } catch (const OperationCanceledException&) {
        out->ends.push_back("canceled");
    }
    // Runs after either ending, so it records the thread that resumed the task for completion and
    // cancellation alike.
    out->thread = std::this_thread::get_id();
}

PlayerConfig Manual() {
    PlayerConfig c;
    c.manualClock = true;
    return c;
}

struct Order {
    const char* name;
    bool cancelFirst;
    bool frameBetween;  // the first end is resumed (and the task's frame freed) before the second comes
    const char* expected;
};

class CancellableAwaitOrder : public ::testing::TestWithParam<Order> {};

// Plays both ends of the await against each other in the order the parameter gives. Whichever
// comes first fixes the result, and the other must find nothing left to resume.
TEST_P(CancellableAwaitOrder, TheFirstEndResumesTheTaskOnceAndTheSecondResumesNothing) {
    const Order& order = GetParam();
    Player player(Manual());
    auto operation = std::make_shared<TestOperation>();
    CancellationTokenSource source;
    auto out = std::make_shared<Ends>();
    Task<> task = AwaitOperation(operation, source.Token(), out);
    player.RunFrames(3);
    ASSERT_TRUE(out->ends.empty()) << "waits for one of the two";

    // Exactly one of the two lambdas cancels and the other completes. With cancelFirst true,
    // first() cancels the source and second() completes the operation.
    auto first = [&] { order.cancelFirst ? source.Cancel() : operation->Complete(); };
    auto second = [&] { order.cancelFirst ? operation->Complete() : source.Cancel(); };
    first();
    if (order.frameBetween) {
        // One frame must be enough to deliver the first end. Without this frame both ends arrive
        // before the task is resumed, and the first must still win.
        player.RunFrame();
        ASSERT_TRUE(task.IsCompleted());
        task = Task<>();  // the coroutine's frame is gone before the second end comes
    }
    second();
    // More frames than needed, so that a second resumption queued by the later end would have run
    // before the checks.
    player.RunFrames(3);
    EXPECT_EQ(out->ends, std::vector<std::string>{order.expected});
    EXPECT_EQ(out->thread, std::this_thread::get_id());
    // The losing end must leave no waiter behind in the scheduler.
    EXPECT_EQ(player.GetScheduler().WaiterCount(), 0u);
}

// The last argument turns each name into the suffix of its test, which is why the names hold
// letters only: GoogleTest accepts no spaces or punctuation such as hyphens there.
INSTANTIATE_TEST_SUITE_P(
    Orders, CancellableAwaitOrder,
    ::testing::Values(Order{"CompletedThenCancelled", false, true, "completed"},
                      Order{"CancelledThenCompleted", true, true, "canceled"},
                      Order{"CompletedThenCancelledInOnePhase", false, false, "completed"},
                      Order{"CancelledThenCompletedInOnePhase", true, false, "canceled"}),
    [](const ::testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

// Covers a pending and a finished operation. Cancellation takes precedence even over the finished
// one, and the task ends inside the call that starts it.
TEST(CancellableAwait, ATokenCancelledBeforeTheAwaitEndsItAtOnce) {
    Player player(Manual());
    CancellationTokenSource source;
    source.Cancel();
    auto pending = std::make_shared<TestOperation>();
    auto done = std::make_shared<TestOperation>();
    done->Complete();
    for (const auto& operation : {pending, done}) {
        auto out = std::make_shared<Ends>();
        Task<> task = AwaitOperation(operation, source.Token(), out);
        ASSERT_TRUE(task.IsCompleted()) << "no frame needed";
        EXPECT_EQ(out->ends, std::vector<std::string>{"canceled"});
    }
    // The await on this operation has already ended, so its completion must find no waiter to
    // resume.
    pending->Complete();
    player.RunFrames(2);
    EXPECT_EQ(player.GetScheduler().WaiterCount(), 0u);
}

TEST(CancellableAwait, WithoutATokenItIsThePlainAwait) {
    Player player(Manual());
    auto operation = std::make_shared<TestOperation>();
    auto out = std::make_shared<Ends>();
    // The empty token can never cancel, so completion is the one way this await can end.
    Task<> task = AwaitOperation(operation, CancellationToken::None(), out);
    player.RunFrames(2);
    EXPECT_TRUE(out->ends.empty());
    operation->Complete();
    player.RunFrame();
    EXPECT_EQ(out->ends, std::vector<std::string>{"completed"});
}

TEST(CancellableAwait, ACancellationFromAnotherThreadResumesTheTaskOnTheMainThread) {
    Player player(Manual());
    auto operation = std::make_shared<TestOperation>();
    CancellationTokenSource source;
    auto out = std::make_shared<Ends>();
    Task<> task = AwaitOperation(operation, source.Token(), out);
    player.RunFrame();
    // join returns only after Cancel has finished, so the empty list below proves that the
    // resumption was deferred and not that the thread was slow.
    std::thread([&] { source.Cancel(); }).join();
    EXPECT_TRUE(out->ends.empty()) << "resumed in the next task phase, not on the cancelling thread";
    player.RunFrame();
    EXPECT_EQ(out->ends, std::vector<std::string>{"canceled"});
    EXPECT_EQ(out->thread, std::this_thread::get_id());
    // The operation outlived the await it lost; finishing it now must not add a second entry.
    operation->Complete();
    player.RunFrames(2);
    EXPECT_EQ(out->ends.size(), 1u);
}

TEST(CancellableAwait, ThePlayersShutdownEndsTheAwaitAndLaterEndsResumeNothing) {
    auto operation = std::make_shared<TestOperation>();
    CancellationTokenSource source;
    auto out = std::make_shared<Ends>();
    // Declared outside the block so that the task is still there when the player is destroyed and
    // the ending can be read afterwards.
    Task<> task;
    {
        Player player(Manual());
        task = AwaitOperation(operation, source.Token(), out);
        player.RunFrame();
    }
    EXPECT_EQ(out->ends, std::vector<std::string>{"canceled"});
    // Frees the coroutine's frame before the two late ends. With neither player nor frame left, a
    // resumption here would touch freed memory.
    task = Task<>();
    source.Cancel();
    operation->Complete();
    EXPECT_EQ(out->ends.size(), 1u);
}

}  // namespace
