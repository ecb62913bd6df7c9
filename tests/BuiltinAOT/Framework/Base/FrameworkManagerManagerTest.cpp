// The manager registry: priority order, duplicate refusal, look-ups, the per-frame snapshot, shutdown, and
// destroyed managers leaving the registry.
#include <gtest/gtest.h>

#include <functional>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"

using namespace ZK::FW;
using FMM = FrameworkManagerManager;

namespace {

// One trace shared by all test managers, so that it shows the order of calls across them. SetUp
// empties it for each test.
std::vector<std::string> g_Trace;

struct ITestService {
    virtual ~ITestService() = default;
};

// A manager that records its calls. The label identifies it in the trace, the priority is whatever
// the test sets, and onUpdate lets a test change the registry in the middle of a frame.
class TestManager : public FrameworkManagerBase {
public:
    std::string label = "?";
    int priority = 0;
    std::function<void()> onUpdate;
    int Priority() const override { return priority; }
    void OnUpdate(float elapse, float real) override {
        // Recorded before the hook runs, so a hook that throws still leaves its entry, and a hook
        // can tell from the trace's size how far the frame has got.
        g_Trace.push_back(label + ".Update(" + Engine::Format("{0},{1}", elapse, real) + ")");
        if (onUpdate) onUpdate();
    }
    void Shutdown() override { g_Trace.push_back(label + ".Shutdown"); }
};
// The number has no use but to make a separate class each time, because the registry accepts one
// manager per class.
template <int N>
class M : public TestManager {};
class Derived : public M<1> {};
class Service : public TestManager, public ITestService {};
class OtherService : public TestManager, public ITestService {};

class RegistryTest : public ZKTest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        g_Trace.clear();
        // Each type is registered after the bases and interfaces it names. The registered names
        // also appear in the duplicate errors checked below.
        Engine::RegisterType<ITestService>("Test.Registry.ITestService").Interface();
        Engine::RegisterType<TestManager>("Test.Registry.TestManager").Base<FrameworkManagerBase>();
        Engine::RegisterType<M<1>>("Test.Registry.M1").Base<TestManager>();
        Engine::RegisterType<M<2>>("Test.Registry.M2").Base<TestManager>();
        Engine::RegisterType<M<3>>("Test.Registry.M3").Base<TestManager>();
        Engine::RegisterType<M<4>>("Test.Registry.M4").Base<TestManager>();
        Engine::RegisterType<M<5>>("Test.Registry.M5").Base<TestManager>();
        Engine::RegisterType<Derived>("Test.Registry.Derived").Base<M<1>>();
        Engine::RegisterType<Service>("Test.Registry.Service").Base<TestManager>().Implements<ITestService>();
        Engine::RegisterType<OtherService>("Test.Registry.OtherService").Base<TestManager>().Implements<ITestService>();
        // The registry is static, so a manager left from an earlier test would disturb the order
        // and the duplicate checks.
        ASSERT_TRUE(FMM::GetManagers().empty());
    }

    // A manager on its own scene object; the player's Awake registers it.
    template <class T>
    T* Add(const std::string& label, int priority) {
        auto object = Engine::SceneObject::Create(label);
        // The object stays inactive until the label and priority are set. Otherwise Awake would
        // run inside AddComponent and register the manager with priority 0.
        object->SetActive(false);
        T* m = object->AddComponent<T>();
        m->label = label;
        m->priority = priority;
        object->SetActive(true);
        return m;
    }

    static std::vector<std::string> Order() {
        std::vector<std::string> out;
        // The cast holds because the managers registered in these tests all derive from
        // TestManager.
        for (auto* m : FMM::GetManagers()) out.push_back(static_cast<TestManager*>(m)->label);
        return out;
    }
};

}  // namespace

TEST_F(RegistryTest, OrdersByPriorityThenRegistration) {
    Add<M<1>>("A", 0);
    Add<M<2>>("P100", 100);
    Add<M<3>>("B", 0);
    Add<M<4>>("Pm100", -100);
    Add<M<5>>("P60", 60);
    // Higher priorities come first. A and B tie at 0 and keep the order in which they were added,
    // and for the same reason Last goes behind Pm100 at -100.
    EXPECT_EQ(Order(), (std::vector<std::string>{"P100", "P60", "A", "B", "Pm100"}));
    Add<Service>("Last", -100);
    EXPECT_EQ(Order().back(), "Last");
    FMM::OnUpdate(0.5f, 0.25f);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"P100.Update(0.5,0.25)", "P60.Update(0.5,0.25)", "A.Update(0.5,0.25)",
                                                 "B.Update(0.5,0.25)", "Pm100.Update(0.5,0.25)", "Last.Update(0.5,0.25)"}));
    EXPECT_TRUE(logHelper->lines.empty());
}

TEST_F(RegistryTest, LooksUpByClassAndInterface) {
    // Looking up a class or interface with no manager gives null and logs nothing, as the empty
    // log at the end confirms.
    EXPECT_EQ(FMM::GetManager<Service>(), nullptr);
    EXPECT_EQ(FMM::GetManager(Engine::TypeOf<ITestService>()), nullptr);
    auto* low = Add<OtherService>("low", 1);
    auto* high = Add<Service>("high", 5);
    // Both managers implement the interface. The one with priority 5 wins over the one with 1,
    // although it was registered later; the look-up by the common base class below follows the
    // same rule.
    EXPECT_EQ(FMM::GetManager(Engine::TypeOf<ITestService>()), high);
    EXPECT_EQ(FMM::GetManager<ITestService>(), high);
    EXPECT_EQ(FMM::GetManager<OtherService>(), low);
    EXPECT_EQ(FMM::GetManager(Engine::TypeOf<TestManager>()), high);
    EXPECT_TRUE(logHelper->lines.empty());
}

TEST_F(RegistryTest, RefusesNullSecondOfAClassAndABaseOfARegisteredClass) {
    FMM::RegisterManager(nullptr);
    auto* first = Add<M<2>>("first", 0);
    // The higher priority does not let it replace the first. The component itself still exists,
    // but the registry does not list it or update it.
    auto* second = Add<M<2>>("second", 10);
    auto* derived = Add<Derived>("derived", 0);
    Add<M<1>>("base", 0);  // Derived is an instance of M<1>
    EXPECT_EQ(Order(), (std::vector<std::string>{"first", "derived"}));
    // The null manager is reported first, then the two duplicates. The name in a duplicate error
    // is that of the refused class, so the last line says M1 and not Derived.
    EXPECT_EQ(FrameworkLog(), (std::vector<std::string>{"FrameworkManagerManager RegisterManager manager is invalid.",
                                                        "FrameworkManagerManager RegisterManager 重复类型的mgr==Test.Registry.M2",
                                                        "FrameworkManagerManager RegisterManager 重复类型的mgr==Test.Registry.M1"}));
    FMM::OnUpdate(0, 0);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"first.Update(0,0)", "derived.Update(0,0)"}));
    EXPECT_EQ(FMM::GetManager<M<2>>(), first);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(FMM::GetManager<M<1>>(), derived);

    // With the base class registered first, a derived class is accepted and placed by its priority.
    FMM::ShutdownManager<Derived>();
    Add<M<1>>("base2", 0);
    Add<Derived>("derived2", 50);
    // derived2 leads with 50. first and base2 tie at 0, and first was registered earlier.
    EXPECT_EQ(Order(), (std::vector<std::string>{"derived2", "first", "base2"}));
}

TEST_F(RegistryTest, SnapshotFixesTheFrameAndExceptionsEndIt) {
    auto* a = Add<M<1>>("a", 30);
    auto* b = Add<M<2>>("b", 20);
    Add<M<3>>("c", 10);
    a->onUpdate = [&] {
        // True when a has just recorded the first call of a frame, so it holds again after each
        // clear of the trace. In those later frames the new M<4> is refused as a duplicate and
        // M<3> is already gone, so the order does not change.
        if (g_Trace.size() == 1) {
            Add<M<4>>("late", 25);
            FMM::ShutdownManager<M<3>>();
        }
    };
    FMM::OnUpdate(0, 0);
    // The frame runs over the list as it stood at the start: late waits for the next frame, and c
    // is still updated after its shutdown.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"a.Update(0,0)", "c.Shutdown", "b.Update(0,0)", "c.Update(0,0)"}));
    EXPECT_EQ(Order(), (std::vector<std::string>{"a", "late", "b"}));

    g_Trace.clear();
    b->onUpdate = [] { throw std::runtime_error("b failed"); };
    // The exception passes through to the caller; a and late had their turns before it.
    EXPECT_THROW(FMM::OnUpdate(0, 0), std::runtime_error);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"a.Update(0,0)", "late.Update(0,0)", "b.Update(0,0)"}));
    b->onUpdate = nullptr;
    g_Trace.clear();
    // The failed frame leaves nothing behind: the next one updates a, late and b as usual.
    FMM::OnUpdate(0, 0);
    EXPECT_EQ(g_Trace.size(), 3u);
}

TEST_F(RegistryTest, ShutdownOneOrAll) {
    // With nothing registered, both forms of shutdown do nothing and log nothing.
    FMM::Shutdown();
    FMM::ShutdownManager<Service>();
    EXPECT_TRUE(g_Trace.empty());
    EXPECT_TRUE(logHelper->lines.empty());

    Add<M<1>>("one", 2);
    Add<Service>("service", 1);
    Add<M<2>>("two", 0);
    // Removes the manager that implements the interface. The log gives the requested type's short
    // name, without the Test.Registry prefix it was registered under.
    FMM::ShutdownManager(Engine::TypeOf<ITestService>());
    EXPECT_EQ(FrameworkLog(), std::vector<std::string>{"销毁一个mgr  ITestService"});
    EXPECT_EQ(Order(), (std::vector<std::string>{"one", "two"}));
    FMM::Shutdown();
    // service was shut down on its own above. The full shutdown then runs from the lowest priority
    // up, the reverse of the update order, so two at 0 goes before one at 2.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"service.Shutdown", "two.Shutdown", "one.Shutdown"}));
    EXPECT_EQ(FMM::GetManager<M<1>>(), nullptr);
    EXPECT_TRUE(FMM::GetManagers().empty());
}

TEST_F(RegistryTest, DestroyedManagerLeavesTheRegistry) {
    Add<M<1>>("a", 10);
    auto* b = Add<M<2>>("b", 5);
    auto* c = Add<M<3>>("c", 0);
    Add<M<4>>("d", -5);
    auto* e = Add<M<5>>("e", -10);
    // c comes after b in the list fixed at the start of the frame, so the walk has to skip an
    // entry whose object has been destroyed. This differs from a manager that is merely shut down,
    // which the snapshot test shows is still updated.
    b->onUpdate = [c] { Engine::Object::DestroyImmediate(c); };
    FMM::OnUpdate(0, 0);
    // Destroyed during the frame, before its turn: not updated, not found.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"a.Update(0,0)", "b.Update(0,0)", "d.Update(0,0)", "e.Update(0,0)"}));
    EXPECT_EQ(FMM::GetManager<M<3>>(), nullptr);
    EXPECT_EQ(FMM::GetManager(Engine::TypeOf<M<3>>()), nullptr);

    // Destroyed with its scene object at the end of a frame.
    b->onUpdate = nullptr;
    // Destroy takes effect at the end of a frame, so a frame has to run before the check. The
    // trace is cleared after that frame, so that just the direct OnUpdate call below is judged.
    Engine::Object::Destroy(e->GetSceneObject());
    player->RunFrame(0.01);
    g_Trace.clear();
    FMM::OnUpdate(0, 0);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"a.Update(0,0)", "b.Update(0,0)", "d.Update(0,0)"}));
    EXPECT_EQ(FMM::GetManager<M<5>>(), nullptr);
    EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b", "d"}));

    // A destroyed manager no longer blocks its class.
    Add<M<3>>("c2", 0);
    ASSERT_NE(FMM::GetManager<M<3>>(), nullptr);
    EXPECT_EQ(FMM::GetManager<M<3>>()->label, "c2");
    EXPECT_TRUE(logHelper->lines.empty());
}
