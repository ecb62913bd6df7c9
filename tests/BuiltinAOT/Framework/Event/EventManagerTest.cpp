// The event manager as the registry drives it: first in every frame, queued events dispatched on the main
// thread, its pool mode (several handlers, no duplicates, no handler is fine).
#include <gtest/gtest.h>

#include <thread>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"

using namespace ZK::FW;

namespace {

// Written by both the listener and the worker, so it shows in which order the two ran within a
// frame.
std::vector<std::string> g_Trace;

class BackKeyEventArgs final : public GameEventArgs {
public:
    inline static const int EventId = EventIdOf<BackKeyEventArgs>();
    int Id() const override { return EventId; }
    static BackKeyEventArgs* Create(std::string from) {
        auto* e = ReferencePool::Acquire<BackKeyEventArgs>();
        e->from = std::move(from);
        return e;
    }
    // Pooled events are reused, so the text must be emptied or a later event could start with an
    // old sender name.
    void Clear() override { from.clear(); }
    std::string from;
};

// Stands for an ordinary manager that keeps the base class priority; its trace line marks when
// such managers are updated.
class Worker : public FrameworkManagerBase {
public:
    void OnUpdate(float, float) override { g_Trace.push_back("worker update"); }
    void Shutdown() override {}
};

struct Listener {
    void OnBack(Engine::Typed* sender, GameEventArgs* e) {
        // The cast holds because the tests subscribe this handler only under the id of
        // BackKeyEventArgs.
        g_Trace.push_back("back from " + static_cast<BackKeyEventArgs*>(e)->from + (sender ? " with sender" : ""));
        thread = std::this_thread::get_id();
    }
    std::thread::id thread;
};

class EventManagerTest : public ZKTest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        g_Trace.clear();
        Engine::RegisterType<Worker>("Test.Events.Worker").Base<FrameworkManagerBase>();
        auto object = Engine::SceneObject::Create("Framework");
        // Added before the event manager, so if the events still come first, that is due to
        // priority and not to the order of addition.
        object->AddComponent<Worker>();
        manager = object->AddComponent<EventManager>();
    }
    EventManager* manager = nullptr;
};

}  // namespace

TEST_F(EventManagerTest, DispatchesQueuedEventsBeforeLowerManagersOnTheMainThread) {
    auto* events = FrameworkManagerManager::GetManager<IEventManager>();
    ASSERT_EQ(events, manager);
    EXPECT_EQ(manager->Priority(), 100);
    Listener listener;
    IEventManager::EventHandler handler(&listener, &Listener::OnBack);
    events->Subscribe(BackKeyEventArgs::EventId, handler);
    // The same handler cannot be subscribed twice for one id; the second attempt throws instead of
    // causing double calls.
    EXPECT_THROW(events->Subscribe(BackKeyEventArgs::EventId, handler), std::runtime_error);
    EXPECT_TRUE(events->Check(BackKeyEventArgs::EventId, handler));

    // Fire only queues the event. Joining at once means that it is in the queue before the count
    // is read, and the empty trace shows that no handler ran on the worker thread.
    std::thread([&] { events->Fire(manager, BackKeyEventArgs::Create("worker thread")); }).join();
    EXPECT_EQ(events->EventCount(), 1);
    EXPECT_TRUE(g_Trace.empty());
    FrameworkManagerManager::OnUpdate(0.016f, 0.016f);
    // One frame delivers the queued event with its sender and then updates the worker.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"back from worker thread with sender", "worker update"}));
    // The handler ran on the thread that drives OnUpdate, not on the one that fired the event.
    EXPECT_EQ(listener.thread, std::this_thread::get_id());

    // An event nobody handles is dropped quietly.
    g_Trace.clear();
    events->Unsubscribe(BackKeyEventArgs::EventId, handler);
    // FireNow dispatches inside the call, so no frame update is needed here, and a null sender is
    // allowed.
    events->FireNow(nullptr, BackKeyEventArgs::Create("nobody"));
    EXPECT_TRUE(g_Trace.empty());
    EXPECT_EQ(events->EventHandlerCount(), 0);
}
