// The event pool: subscription rules, queued and immediate dispatch, handlers changing the table while a
// dispatch runs, pooled arguments, and Fire from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "BuiltinAOT/Framework/Event/EventPool.h"
#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "support/TestPlayer.h"

using namespace ZK::FW;

namespace {

// Listeners append "name:value" to one shared trace, and the tests compare that trace, the pool's
// counts and the texts of thrown exceptions with what a sequence of calls should leave behind.
// Arguments are taken from ReferencePool by Create and handed either to Fire, which queues them
// until Update, or to FireNow, which runs the handlers before it returns. The fixture empties the
// trace before a test and afterwards requires that no argument and no queue node is still on loan,
// so a leak on a throwing or discarding path fails the test too.
std::vector<std::string> g_Trace;

// The number only makes distinct types: each instantiation has its own EventId and its own entry
// in ReferencePool, so Using can count Hit and Miss apart.
template <int N>
class Args final : public GameEventArgs {
public:
    inline static const int EventId = EventIdOf<Args>();
    int Id() const override { return EventId; }
    static Args* Create(int value) {
        auto* e = ReferencePool::Acquire<Args>();
        e->value = value;
        return e;
    }
    void Clear() override { value = 0; }
    int value = 0;
};
using Hit = Args<1>;
using Miss = Args<2>;

using Pool = EventPool<GameEventArgs>;
using Handler = Pool::EventHandler;

// A handler holds the listener's raw address, so a listener must stay where it is for as long as
// an event can still be dispatched to it.
struct Listener {
    explicit Listener(std::string n) : name(std::move(n)) {}
    std::string name;
    std::function<void(GameEventArgs*)> then;
    void On(Engine::Typed*, GameEventArgs* e) {
        // Any id other than Hit's is cast to Miss, so only these two argument types may be sent to
        // a Listener.
        int value = e->Id() == Hit::EventId ? static_cast<Hit*>(e)->value : static_cast<Miss*>(e)->value;
        g_Trace.push_back(name + ":" + std::to_string(value));
        // The trace entry is written first, so a reaction that throws or changes the table still
        // leaves proof that the handler ran.
        if (then) then(e);
    }
    // Builds a new handler on each call. Unsubscribing with a fresh one works because handlers
    // with the same object and method compare equal.
    Handler H() { return Handler(this, &Listener::On); }
};

// Number of T objects acquired and not yet released. A type that ReferencePool doesn't list counts
// as 0.
template <class T>
int Using() {
    for (auto& info : ReferencePool::GetAllReferencePoolInfos())
        if (info.TypeIndex() == std::type_index(typeid(T))) return info.UsingReferenceCount();
    return 0;
}

using ZKTest::MessageOf;

std::string Id(int id) { return std::to_string(id); }

class EventPoolTest : public ZKTest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        g_Trace.clear();
    }
    // Runs after the locals of the test body are gone, so the counts also cover whatever a pool
    // still held when it was destroyed.
    void TearDown() override {
        EXPECT_EQ(Using<Hit>(), 0);
        EXPECT_EQ(Using<Miss>(), 0);
        EXPECT_EQ(Using<Pool::Event>(), 0);
        FrameworkTest::TearDown();
    }
    // Permits events without a handler and several handlers per id, but not the same handler
    // twice.
    const EventPoolMode kManagerMode = EventPoolMode::AllowNoHandler | EventPoolMode::AllowMultiHandler;
};

}  // namespace

TEST_F(EventPoolTest, SubscriptionRulesAndCounts) {
    Pool pool(kManagerMode);
    Listener a("a"), b("b"), c("c"), d("d");
    EXPECT_EQ(pool.Count(Hit::EventId), 0);
    pool.Subscribe(Hit::EventId, a.H());
    pool.Subscribe(Hit::EventId, b.H());
    pool.Subscribe(Hit::EventId, c.H());
    pool.Subscribe(Miss::EventId, d.H());
    // Counts ids that have handlers, not handlers: four subscriptions on two ids give 2, and
    // removing the last handler of Miss below brings it to 1.
    EXPECT_EQ(pool.EventHandlerCount(), 2);
    EXPECT_EQ(pool.Count(Hit::EventId), 3);
    EXPECT_EQ(MessageOf([&] { pool.Subscribe(Hit::EventId, a.H()); }),
              "Event '" + Id(Hit::EventId) + "' not allow duplicate handler.");
    EXPECT_EQ(MessageOf([&] { pool.Subscribe(Hit::EventId, Handler()); }), "Event handler is invalid.");
    EXPECT_EQ(MessageOf([&] { pool.Unsubscribe(Miss::EventId, a.H()); }),
              "Event '" + Id(Miss::EventId) + "' not exists specified handler.");
    EXPECT_EQ(pool.Count(Miss::EventId), 1);

    // The refused subscriptions above must have left nothing behind, so a runs once here, and the
    // order is that of subscription.
    pool.FireNow(nullptr, Hit::Create(1));
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"a:1", "b:1", "c:1"}));
    pool.Unsubscribe(Miss::EventId, d.H());
    EXPECT_EQ(pool.Count(Miss::EventId), 0);
    EXPECT_FALSE(pool.Check(Miss::EventId, d.H()));
    EXPECT_EQ(pool.EventHandlerCount(), 1);

    Pool single(EventPoolMode::Default);
    single.Subscribe(Hit::EventId, a.H());
    EXPECT_EQ(MessageOf([&] { single.Subscribe(Hit::EventId, b.H()); }),
              "Event '" + Id(Hit::EventId) + "' not allow multi handler.");
    Pool duplicates(EventPoolMode::AllowMultiHandler | EventPoolMode::AllowDuplicateHandler);
    duplicates.Subscribe(Hit::EventId, a.H());
    duplicates.Subscribe(Hit::EventId, a.H());
    EXPECT_EQ(duplicates.Count(Hit::EventId), 2);
}

TEST_F(EventPoolTest, EventsWithoutHandlerGoBackToThePool) {
    Pool lenient(kManagerMode);
    lenient.Fire(nullptr, Hit::Create(1));
    lenient.Update(0, 0);
    EXPECT_TRUE(g_Trace.empty());

    Pool strict(EventPoolMode::Default);
    // The raw pointer is kept to look at the argument after the throw. Reading it relies on a
    // released argument staying allocated inside ReferencePool; its 2 turning into 0 shows that
    // Clear ran.
    Hit* e = Hit::Create(2);
    EXPECT_EQ(MessageOf([&] { strict.FireNow(nullptr, e); }), "Event '" + Id(Hit::EventId) + "' not allow no handler.");
    EXPECT_EQ(e->value, 0);  // cleared: back in the pool

    Listener fallback("default");
    // The default handler takes only events whose id has no handler of its own: 3 goes to it,
    // while 4 goes to own alone.
    strict.SetDefaultHandler(fallback.H());
    Listener own("own");
    strict.Subscribe(Miss::EventId, own.H());
    strict.FireNow(nullptr, Hit::Create(3));
    strict.FireNow(nullptr, Miss::Create(4));
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"default:3", "own:4"}));
    // Setting an empty handler removes the default, so a Hit without a subscriber throws again.
    strict.SetDefaultHandler(Handler());
    EXPECT_THROW(strict.FireNow(nullptr, Hit::Create(5)), std::runtime_error);

    EXPECT_EQ(MessageOf([&] { strict.Fire(nullptr, nullptr); }), "Event is invalid.");
    EXPECT_EQ(MessageOf([&] { strict.FireNow(nullptr, nullptr); }), "Event is invalid.");
    EXPECT_EQ(strict.EventCount(), 0);
}

TEST_F(EventPoolTest, QueuedEventsFiredDuringUpdateAreDispatchedInTheSameUpdate) {
    Pool pool(kManagerMode);
    Listener a("a");
    // Event 3 is queued behind event 2 while event 1 is being handled, hence the order 1, 2, 3.
    // The test on the value ends the chain there.
    a.then = [&](GameEventArgs* e) {
        if (static_cast<Hit*>(e)->value == 1) pool.Fire(nullptr, Hit::Create(3));
    };
    pool.Subscribe(Hit::EventId, a.H());
    pool.Fire(nullptr, Hit::Create(1));
    pool.Fire(nullptr, Hit::Create(2));
    EXPECT_EQ(pool.EventCount(), 2);
    EXPECT_TRUE(g_Trace.empty());
    pool.Update(0, 0);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"a:1", "a:2", "a:3"}));
    EXPECT_EQ(pool.EventCount(), 0);
}

TEST_F(EventPoolTest, HandlersUnsubscribingDuringADispatch) {
    Pool pool(kManagerMode);
    Listener a("a"), b("b"), c("c");
    // a removes the handler whose turn comes next, c the one that is running. Either reaction may
    // run only once, because unsubscribing a missing handler throws, so the test fires a single
    // event.
    a.then = [&](GameEventArgs*) { pool.Unsubscribe(Hit::EventId, b.H()); };
    c.then = [&](GameEventArgs*) { pool.Unsubscribe(Hit::EventId, c.H()); };
    pool.Subscribe(Hit::EventId, a.H());
    pool.Subscribe(Hit::EventId, b.H());
    pool.Subscribe(Hit::EventId, c.H());
    Listener d("d");
    pool.Subscribe(Hit::EventId, d.H());
    pool.FireNow(nullptr, Hit::Create(1));
    // b was removed before its turn; c removed itself and d still ran.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"a:1", "c:1", "d:1"}));
    EXPECT_EQ(pool.Count(Hit::EventId), 2);
}

TEST_F(EventPoolTest, UnsubscribingFromAnotherIdLeavesThisDispatchAlone) {
    Pool pool(kManagerMode);
    Listener first("first"), shared("shared");
    // shared is next in line for Hit when its equal handler under Miss is removed. A dispatch that
    // matched removed handlers without looking at the id would skip it.
    first.then = [&](GameEventArgs* e) {
        if (e->Id() == Hit::EventId) pool.Unsubscribe(Miss::EventId, shared.H());
    };
    pool.Subscribe(Hit::EventId, first.H());
    pool.Subscribe(Hit::EventId, shared.H());
    pool.Subscribe(Miss::EventId, shared.H());
    pool.FireNow(nullptr, Hit::Create(1));
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"first:1", "shared:1"}));
    EXPECT_EQ(pool.Count(Miss::EventId), 0);
    EXPECT_EQ(pool.Count(Hit::EventId), 2);
}

TEST_F(EventPoolTest, ThrowingHandlerAndClearStillReturnEventsToThePool) {
    Pool pool(kManagerMode);
    Listener boom("boom");
    boom.then = [](GameEventArgs* e) {
        if (static_cast<Hit*>(e)->value == 1) throw std::runtime_error("handler failed");
    };
    pool.Subscribe(Hit::EventId, boom.H());
    pool.Fire(nullptr, Hit::Create(1));
    pool.Fire(nullptr, Hit::Create(2));
    // The exception leaves Update at event 1, which has already gone back to ReferencePool. Event
    // 2 stays queued and is handled by the next Update.
    EXPECT_THROW(pool.Update(0, 0), std::runtime_error);
    EXPECT_EQ(pool.EventCount(), 1);
    EXPECT_EQ(Using<Hit>(), 1);  // only the one still queued
    pool.Update(0, 0);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"boom:1", "boom:2"}));
    // This adds a third trace entry, so the size of 3 checked at the end means that the two events
    // dropped by Clear never reached boom.
    EXPECT_THROW(pool.FireNow(nullptr, Hit::Create(1)), std::runtime_error);

    pool.Fire(nullptr, Hit::Create(5));
    pool.Fire(nullptr, Miss::Create(6));
    pool.Clear();
    EXPECT_EQ(pool.EventCount(), 0);
    pool.Update(0, 0);
    EXPECT_EQ(g_Trace.size(), 3u);
    // The fixture checks that nothing is left out of the pool.
}

TEST_F(EventPoolTest, FireFromOtherThreadsIsDispatchedOnTheCallingThreadOfUpdate) {
    Pool pool(kManagerMode);
    std::thread::id dispatcher;
    std::atomic<int> seen{0};
    Listener counter("n");
    // The handler writes the plain g_Trace and dispatcher without a lock. That holds only because
    // handlers run on the thread that calls Update and never on a firing thread.
    counter.then = [&](GameEventArgs*) {
        dispatcher = std::this_thread::get_id();
        ++seen;
    };
    pool.Subscribe(Hit::EventId, counter.H());
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) pool.Fire(nullptr, Hit::Create(i));
        });
    while (seen < kThreads * kEach) pool.Update(0, 0);  // dispatch while the others fire
    for (auto& t : threads) t.join();
    // The loop ended once all 4 * 500 = 2000 events were seen; one more Update would expose an
    // event delivered twice.
    pool.Update(0, 0);
    EXPECT_EQ(seen.load(), kThreads * kEach);
    EXPECT_EQ(dispatcher, std::this_thread::get_id());
    g_Trace.clear();
}

TEST_F(EventPoolTest, FireFromAnotherThreadWaitsForTheCurrentDispatch) {
    Pool pool(kManagerMode);
    std::atomic<bool> started{false}, done{false};
    // Starts as true so that the test also fails if the handler never gets as far as setting it.
    bool doneDuringHandler = true;
    std::thread worker;
    Listener slow("slow");
    slow.then = [&](GameEventArgs* e) {
        // Event 2 comes through this same handler and must not start another thread.
        if (static_cast<Hit*>(e)->value != 1) return;
        worker = std::thread([&] {
            started = true;
            pool.Fire(nullptr, Hit::Create(2));
            done = true;
        });
        while (!started) std::this_thread::yield();
        // Gives Fire time to return if it did not wait for the dispatch; done must still be false
        // after the pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        doneDuringHandler = done;
    };
    pool.Subscribe(Hit::EventId, slow.H());
    pool.Fire(nullptr, Hit::Create(1));
    pool.Update(0, 0);
    // Joining inside the handler would deadlock, since the worker's Fire waits for that very
    // dispatch to end.
    worker.join();
    EXPECT_FALSE(doneDuringHandler);
    // Timing decides whether event 2 was still taken by the first Update; this call delivers it if
    // not.
    pool.Update(0, 0);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"slow:1", "slow:2"}));
}

TEST_F(EventPoolTest, AQueuedEventWhoseSenderWasDestroyedArrivesWithoutItsSender) {
    Pool pool(kManagerMode);
    // Notes what each handler call received as sender: nothing, an engine object by its name, or
    // another Typed.
    struct Probe {
        std::vector<std::string> senders;
        void On(Engine::Typed* sender, GameEventArgs*) {
            if (!sender)
                senders.push_back("null");
            else if (auto* object = dynamic_cast<Engine::Object*>(sender))
                senders.push_back(object->Name());
            else
                senders.push_back("plain");
        }
    } probe;
    pool.Subscribe(Hit::EventId, Handler(&probe, &Probe::On));

    auto alive = Engine::MakeObject<Engine::Object>("alive");
    auto freed = Engine::MakeObject<Engine::Object>("freed");
    auto destroyed = Engine::MakeObject<Engine::Object>("destroyed");
    // Not an Engine::Object, so it has no destroyed state to check and its pointer is passed on as
    // it is. It has to outlive the Update below.
    Engine::Typed plain;
    pool.Fire(alive.get(), Hit::Create(1));
    pool.Fire(freed.get(), Hit::Create(2));
    pool.Fire(destroyed.get(), Hit::Create(3));
    pool.Fire(&plain, Hit::Create(4));
    Engine::Object::DestroyImmediate(freed.get());
    freed.reset();  // its memory is gone before the queue is dispatched
    // This object's memory is still held by the local pointer, yet its sender must arrive as null
    // just like the freed one.
    Engine::Object::DestroyImmediate(destroyed.get());

    pool.Update(0, 0);
    EXPECT_EQ(probe.senders, (std::vector<std::string>{"alive", "null", "null", "plain"}));
}
