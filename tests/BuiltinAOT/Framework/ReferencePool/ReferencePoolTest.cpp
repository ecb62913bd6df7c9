// The reference pool: FIFO reuse, counters, strict checks, threads, and the strict-check component.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <vector>

#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePoolComponent.h"
#include "Engine/Scene.h"

using namespace ZK::FW;

namespace {

// One pooled class per test, so that counters start from nothing.
template <int N>
struct Pooled : Engine::Typed, IReference {
    int value = 0;
    // Counts the calls of Clear over the object's whole life; Clear resets value but not this, so
    // a test can tell one clearing from two.
    int clears = 0;
    void Clear() override {
        value = 0;
        ++clears;
    }
};
// Cannot be instantiated. It implements the interface, so the strict check has to refuse it for
// being abstract and for nothing else.
struct AbstractPooled : Engine::Typed, IReference {
    virtual void Pure() = 0;
};
// A concrete class without IReference: an instance can be made, but the cast to the interface
// fails.
struct NotPooled : Engine::Typed {};

// Returns a snapshot of the counts, found by C++ class because a class may have no registered
// Engine type. The snapshot does not follow later pool calls, so tests fetch it again after a
// change.
template <class T>
ReferencePoolInfo InfoOf() {
    for (auto& info : ReferencePool::GetAllReferencePoolInfos())
        if (info.TypeIndex() == std::type_index(typeid(T))) return info;
    ADD_FAILURE() << "no collection";
    // ADD_FAILURE does not leave the function, so something must be returned; counts of -1 match
    // none of the expected values.
    return ReferencePoolInfo(typeid(T), -1, -1, -1, -1, -1, -1);
}

// Runs f and returns the message of the exception it throws. A call that throws nothing yields a
// text that no test expects, so a missing exception fails the comparison. Exceptions not derived
// from std::exception pass through.
template <class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

class ReferencePoolTest : public ZKTest::FrameworkTest {
protected:
    // Runs before each test, so the same classes are registered repeatedly. Registration is needed
    // where a test reaches a class through its Engine::Type; NotPooled is registered without the
    // interface on purpose.
    void SetUp() override {
        FrameworkTest::SetUp();
        Engine::RegisterType<Pooled<2>>("Test.Pool.Pooled2").Implements<IReference>();
        Engine::RegisterType<Pooled<4>>("Test.Pool.Pooled4").Implements<IReference>();
        Engine::RegisterType<AbstractPooled>("Test.Pool.AbstractPooled").Implements<IReference>();
        Engine::RegisterType<NotPooled>("Test.Pool.NotPooled");
    }
};

}  // namespace

TEST_F(ReferencePoolTest, AcquireReleaseCountAndReuseOldestFirst) {
    using P = Pooled<1>;
    P* a = ReferencePool::Acquire<P>();
    auto info = InfoOf<P>();
    EXPECT_EQ(info.UsingReferenceCount(), 1);
    EXPECT_EQ(info.AcquireReferenceCount(), 1);
    // The pool was empty, so this one Acquire also had to make an instance: it counts as an
    // acquire and as an add.
    EXPECT_EQ(info.AddReferenceCount(), 1);
    EXPECT_EQ(info.UnusedReferenceCount(), 0);
    EXPECT_EQ(info.Type(), nullptr);  // never registered: known by its C++ class only

    P* b = ReferencePool::Acquire<P>();
    a->value = 5;
    ReferencePool::Release(a);
    ReferencePool::Release(b);
    // Reading a after its release is valid here because the pool keeps the instance. The 5 is
    // gone, which shows that Clear runs on release and not on the next Acquire.
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(a->clears, 1);
    info = InfoOf<P>();
    EXPECT_EQ(info.UsingReferenceCount(), 0);
    EXPECT_EQ(info.ReleaseReferenceCount(), 2);
    EXPECT_EQ(info.UnusedReferenceCount(), 2);

    // a was released before b, so it has to come out first; a last-in, first-out pool would hand
    // out b.
    EXPECT_EQ(ReferencePool::Acquire<P>(), a);
    EXPECT_EQ(ReferencePool::Acquire<P>(), b);
    // Still the two instances made at the start: both later acquires were served from the pool.
    EXPECT_EQ(InfoOf<P>().AddReferenceCount(), 2);
    ReferencePool::Release(a);
    ReferencePool::Release(b);
}

TEST_F(ReferencePoolTest, AddRemoveAndRemoveAllByType) {
    const Engine::Type* type = Engine::TypeOf<Pooled<2>>();
    ReferencePool::Add(type, 3);
    auto info = InfoOf<Pooled<2>>();
    EXPECT_EQ(info.UnusedReferenceCount(), 3);
    EXPECT_EQ(info.AddReferenceCount(), 3);
    EXPECT_EQ(info.UsingReferenceCount(), 0);
    EXPECT_EQ(info.Type(), type);

    // Asks for more than there is. Three instances wait, so three are removed and counted, not
    // five.
    ReferencePool::Remove(type, 5);
    info = InfoOf<Pooled<2>>();
    EXPECT_EQ(info.UnusedReferenceCount(), 0);
    EXPECT_EQ(info.RemoveReferenceCount(), 3);

    ReferencePool::Add<Pooled<2>>(2);
    IReference* byType = ReferencePool::Acquire(type);
    // Acquire by type returns the bare interface; the cast shows that the object behind it is of
    // the requested class.
    EXPECT_NE(dynamic_cast<Pooled<2>*>(byType), nullptr);
    ReferencePool::Release(byType);
    ReferencePool::RemoveAll(type);
    info = InfoOf<Pooled<2>>();
    EXPECT_EQ(info.UnusedReferenceCount(), 0);
    // Three from the first Remove and two from RemoveAll. The acquire and release in between
    // reused one of the two added instances and made no third.
    EXPECT_EQ(info.RemoveReferenceCount(), 5);
}

TEST_F(ReferencePoolTest, StrictChecks) {
    // A null release is refused with the same message whether strict checking is on or off.
    for (bool strict : {false, true}) {
        ReferencePool::SetEnableStrictCheck(strict);
        EXPECT_EQ(MessageOf([] { ReferencePool::Release(nullptr); }), "Reference is invalid.");
    }

    ReferencePool::SetEnableStrictCheck(true);
    EXPECT_EQ(MessageOf([] { ReferencePool::Acquire(nullptr); }), "Reference type is invalid.");
    EXPECT_EQ(MessageOf([] { ReferencePool::Acquire(Engine::TypeOf<AbstractPooled>()); }),
              "Reference type is not a non-abstract class type.");
    // Add checks the type too, and names the registered type in its message.
    EXPECT_EQ(MessageOf([] { ReferencePool::Add(Engine::TypeOf<NotPooled>(), 1); }),
              "Reference type 'Test.Pool.NotPooled' is invalid.");

    using P = Pooled<3>;
    P* p = ReferencePool::Acquire<P>();
    ReferencePool::Release(p);
    // The second Release runs Clear before it finds the duplicate. The counts below therefore stay
    // at one release and one waiting instance, while clears reaches 2.
    EXPECT_EQ(MessageOf([&] { ReferencePool::Release(p); }), "The reference has been released.");
    auto info = InfoOf<P>();
    EXPECT_EQ(info.UnusedReferenceCount(), 1);
    EXPECT_EQ(info.ReleaseReferenceCount(), 1);
    EXPECT_EQ(p->clears, 2);  // cleared again, not queued again

    ReferencePool::SetEnableStrictCheck(false);
    // Without strict checks a null type is still refused, but with another text: "ReferenceType"
    // is one word here.
    EXPECT_EQ(MessageOf([] { ReferencePool::Acquire(nullptr); }), "ReferenceType is invalid.");
    // With strict checking off, the wrong type is noticed only when the new object is cast to the
    // interface. By then the class has its collection, which the next lines look up.
    EXPECT_THROW(ReferencePool::Acquire(Engine::TypeOf<NotPooled>()), std::bad_cast);
    auto notPooled = InfoOf<NotPooled>();
    EXPECT_EQ(notPooled.AcquireReferenceCount(), 1);  // counted before the cast failed
}

TEST_F(ReferencePoolTest, ConcurrentAcquireAndReleaseKeepExactCounts) {
    using P = Pooled<4>;
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            // No thread holds more than one instance at a time, which the bound at the end relies
            // on. The snapshot taken in each round makes reading the counts compete with the other
            // threads' changes.
            for (int i = 0; i < kRounds; ++i) {
                P* p = ReferencePool::Acquire<P>();
                p->value = i;
                ReferencePool::Release(p);
                (void)ReferencePool::GetAllReferencePoolInfos();
            }
        });
    // The exact counts can be checked only after all threads have ended.
    for (auto& t : threads) t.join();
    auto info = InfoOf<P>();
    // 8 threads of 2000 rounds make 16000 acquires and as many releases; a lost update would show
    // as a smaller number.
    EXPECT_EQ(info.AcquireReferenceCount(), kThreads * kRounds);
    EXPECT_EQ(info.ReleaseReferenceCount(), kThreads * kRounds);
    EXPECT_EQ(info.UsingReferenceCount(), 0);
    // Nothing was removed and nothing is in use, so all instances ever made must be waiting.
    EXPECT_EQ(info.UnusedReferenceCount(), info.AddReferenceCount());
    // At most eight instances are out at once, one per thread, so a ninth would mean that the pool
    // made one while a free one could be had.
    EXPECT_LE(info.AddReferenceCount(), kThreads);
}

TEST_F(ReferencePoolTest, AThreadsCacheGrowsAfterLongUseAndSpillsInOrder) {
    using P = Pooled<10>;
    // Long use moves the cache's positions far from zero before it first has to grow.
    for (int i = 0; i < 1000; ++i) ReferencePool::Release(ReferencePool::Acquire<P>());
    std::vector<P*> held;
    // The warm-up left one instance in the pool, so these 200 acquires reuse it and make 199 more.
    // That is why the add count below is 200.
    for (int i = 0; i < 200; ++i) held.push_back(ReferencePool::Acquire<P>());
    for (P* p : held) ReferencePool::Release(p);  // grows the cache, then spills its older half again and again
    auto info = InfoOf<P>();
    EXPECT_EQ(info.UnusedReferenceCount(), 200);
    EXPECT_EQ(info.AddReferenceCount(), 200);
    // held is in release order as well as in acquire order, so comparing in sequence checks the
    // FIFO order across the cache and whatever it spilled.
    for (P* p : held) EXPECT_EQ(ReferencePool::Acquire<P>(), p);  // oldest first, none lost or doubled
    for (P* p : held) ReferencePool::Release(p);
}

TEST_F(ReferencePoolTest, InstancesReleasedOnAnEndedThreadComeBackAndClearAllReachesOtherThreads) {
    using P = Pooled<8>;
    P* made[3] = {};
    std::thread([&] {
        for (auto*& p : made) p = ReferencePool::Acquire<P>();
        for (auto* p : made) ReferencePool::Release(p);
    }).join();
    // Read after the join, so the thread is gone; its counts and its three waiting instances must
    // have outlived it.
    auto info = InfoOf<P>();
    EXPECT_EQ(info.UnusedReferenceCount(), 3);
    EXPECT_EQ(info.AcquireReferenceCount(), 3);
    EXPECT_EQ(info.ReleaseReferenceCount(), 3);
    EXPECT_EQ(info.UsingReferenceCount(), 0);
    // The ended thread's instances are this thread's to reuse, oldest first.
    EXPECT_EQ(ReferencePool::Acquire<P>(), made[0]);
    // Still 3: the acquire on this thread took over an instance and made none.
    EXPECT_EQ(InfoOf<P>().AddReferenceCount(), 3);
    ReferencePool::Release(made[0]);

    // A live thread's cached instances are dropped by ClearAll as far as every count goes.
    using Q = Pooled<9>;
    // The handshake between the two threads: 1 says that the worker has an instance waiting in its
    // cache, 2 that ClearAll is done. The worker has to stay alive in between, or its cache would
    // be given back instead of cleared under it.
    std::atomic<int> step{0};
    std::thread worker([&] {
        ReferencePool::Release(ReferencePool::Acquire<Q>());
        step = 1;
        while (step != 2) std::this_thread::yield();
        Q* again = ReferencePool::Acquire<Q>();  // its cache was cleared: a new instance
        ReferencePool::Release(again);
    });
    while (step != 1) std::this_thread::yield();
    // An instance in another live thread's cache counts as unused here too.
    EXPECT_EQ(InfoOf<Q>().UnusedReferenceCount(), 1);
    ReferencePool::ClearAll();
    EXPECT_EQ(ReferencePool::Count(), 0);
    step = 2;
    worker.join();
    info = InfoOf<Q>();
    // The counts start anew after ClearAll. Had the worker reused its old cached instance, no add
    // would be counted; had the old counts survived, there would be two acquires.
    EXPECT_EQ(info.AddReferenceCount(), 1);
    EXPECT_EQ(info.AcquireReferenceCount(), 1);
    EXPECT_EQ(info.UnusedReferenceCount(), 1);
}

namespace {
// Clear may use the pool: an object that holds others of its class releases them while it is released itself.
struct Holder : IReference {
    // Borrowed pointers to pooled objects, handed back to the pool by Clear.
    std::vector<Holder*> held;
    bool failClear = false;
    void Clear() override {
        // Thrown before anything is released, so a failing Clear leaves held as it was.
        if (failClear) throw std::runtime_error("clear failed");
        for (Holder* h : held) ReferencePool::Release(h);
        // Without this, the reused object would release the same holders again at its next Clear.
        held.clear();
    }
};
}  // namespace

TEST_F(ReferencePoolTest, AClearThatReleasesOrThrowsKeepsTheQueueAndTheCounts) {
    ReferencePool::Release(ReferencePool::Acquire<Holder>());  // this thread's cache of the class is there
    // Reuses the warm-up instance. With the 70 inner ones there are 71 instances in all.
    Holder* outer = ReferencePool::Acquire<Holder>();
    std::vector<Holder*> inner;
    // Enough inner objects to fill the thread's cache while the outer one is being cleared.
    for (int i = 0; i < 70; ++i) inner.push_back(ReferencePool::Acquire<Holder>());
    outer->held = inner;
    // One call that nests 70 more: Clear releases the inner objects while the release of outer is
    // still under way.
    ReferencePool::Release(outer);
    auto info = InfoOf<Holder>();
    EXPECT_EQ(info.UnusedReferenceCount(), 71);
    EXPECT_EQ(info.UsingReferenceCount(), 0);
    // One from the warm-up, 70 inner and the outer one.
    EXPECT_EQ(info.ReleaseReferenceCount(), 72);
    for (Holder* h : inner) EXPECT_EQ(ReferencePool::Acquire<Holder>(), h);  // released first, reused first
    // outer joins the queue only after its Clear has returned, so it stands behind all the objects
    // released within it.
    EXPECT_EQ(ReferencePool::Acquire<Holder>(), outer);
    for (Holder* h : inner) ReferencePool::Release(h);

    // A Clear that throws: the pool deletes the object (the sanitizer sees a leak otherwise) and counts nothing.
    outer->failClear = true;
    EXPECT_EQ(MessageOf([&] { ReferencePool::Release(outer); }), "clear failed");
    info = InfoOf<Holder>();
    // The 72 from before and the 70 inner releases just made; the failed one is not counted.
    EXPECT_EQ(info.ReleaseReferenceCount(), 142);
    // Only the inner objects wait. outer has been deleted, so the pointer must not be used from
    // here on.
    EXPECT_EQ(info.UnusedReferenceCount(), 70);
}

TEST_F(ReferencePoolTest, StrictCheckingTurnedOnFindsAnObjectWaitingInTheThreadsCache) {
    using P = Pooled<11>;
    P* p = ReferencePool::Acquire<P>();
    ReferencePool::Release(p);  // strict checking off: into this thread's cache
    ReferencePool::SetEnableStrictCheck(true);
    // The duplicate check has to look into the thread's cache too, since the first release was
    // made without strict checking and went there.
    EXPECT_EQ(MessageOf([&] { ReferencePool::Release(p); }), "The reference has been released.");
    ReferencePool::SetEnableStrictCheck(false);
    auto info = InfoOf<P>();
    EXPECT_EQ(info.UnusedReferenceCount(), 1);
    EXPECT_EQ(info.ReleaseReferenceCount(), 1);
    // The refused release neither queued the object twice nor took it out.
    EXPECT_EQ(ReferencePool::Acquire<P>(), p);
    ReferencePool::Release(p);
}

TEST_F(ReferencePoolTest, CountIsClassesAndClearAllDropsEverything) {
    // The pool is shared by all tests in the process, so classes used by earlier ones must go
    // before classes can be counted.
    ReferencePool::ClearAll();
    ReferencePool::Release(ReferencePool::Acquire<Pooled<5>>());
    ReferencePool::Add<Pooled<6>>(4);
    // Nothing is there to remove, but naming the class is enough to give it a collection, and so
    // it counts.
    ReferencePool::Remove<Pooled<7>>(1);
    // Three classes, although the pool holds five instances: one, four and none.
    EXPECT_EQ(ReferencePool::Count(), 3);
    auto infos = ReferencePool::GetAllReferencePoolInfos();
    // ASSERT, not EXPECT: the indexing below needs all three entries.
    ASSERT_EQ(infos.size(), 3u);
    // The expected order is that in which the calls above first named the classes.
    EXPECT_EQ(infos[0].TypeIndex(), std::type_index(typeid(Pooled<5>)));
    EXPECT_EQ(infos[1].TypeIndex(), std::type_index(typeid(Pooled<6>)));
    EXPECT_EQ(infos[2].TypeIndex(), std::type_index(typeid(Pooled<7>)));
    ReferencePool::ClearAll();
    EXPECT_EQ(ReferencePool::Count(), 0);
    EXPECT_TRUE(ReferencePool::GetAllReferencePoolInfos().empty());
}

// Needs the running player, because the component comes from a loaded scene and a frame has to
// run.
class ReferencePoolComponentTest : public ZKTest::PlayerTest {};

TEST_F(ReferencePoolComponentTest, SetsStrictCheckWhenStarted) {
    struct Case {
        int setting;
        bool strict;
    };
    // Of these four settings, only 0 turns strict checking on.
    for (const Case& c : {Case{2, false}, Case{1, false}, Case{3, false}, Case{0, true}}) {
        // Starts from the opposite of the expected value, so a component that leaves the flag
        // alone fails in all four cases.
        ReferencePool::SetEnableStrictCheck(!c.strict);
        // The recorded lines pile up over the cases; without this, the message of an earlier one
        // could be taken for this one's.
        logHelper->lines.clear();
        dir.Write("scenes/Pool.scene.json", R"({"objects": [{"name": "Pool", "components": [{"type":
            "ZK.FW.ReferencePoolComponent", "fields": {"m_EnableStrictCheck": )" + std::to_string(c.setting) + "}}]}]}");
        Engine::SceneManager::LoadScene("Pool");
        // The checks come after a full frame, so that the component has been started.
        player->RunFrame(0.016);
        EXPECT_EQ(ReferencePool::EnableStrictCheck(), c.strict) << c.setting;
        // Compared with the flag, so the message must appear when strict checking is on and must
        // be absent otherwise.
        EXPECT_EQ(logHelper->Contains(Log::ELogLevel::Info,
                                      "Strict checking is enabled for the Reference Pool. It will drastically affect "
                                      "the performance."),
                  c.strict);
    }
}
