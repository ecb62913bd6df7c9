// The player's core: types by name, delegates, objects and scenes, the loop's phases, the log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Engine/Component.h"
#include "Engine/Delegate.h"
#include "Engine/EngineTypes.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "Engine/Sink.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using namespace Engine;

namespace {

struct IGreeter {
    virtual ~IGreeter() = default;
    virtual std::string Greet() = 0;
};

// Null outside a CoreFixture test, so hooks that run then leave no trace. A player local to a test
// body is destroyed before TearDown, so its last hooks still find a live vector.
std::vector<std::string>* g_Trace = nullptr;
void Trace(const std::string& s) {
    if (g_Trace) g_Trace->push_back(s);
}

class Recorder : public ScriptComponent, public IGreeter {
public:
    std::string label = "r";
    int number = 0;
    bool throwInUpdate = false;
    // These names are the keys a scene file uses under "fields". throwInUpdate is not declared, so
    // only code can set it.
    void DeclareFields(Fields& f) override {
        f.Field("label", label);
        f.Field("number", number);
    }
    std::string Greet() override { return "hi " + label; }
    // The number is part of the entry to show whether the fields were filled in before Awake ran:
    // a scene value of 1 gives "a.Awake(1)", an unset one gives 0.
    void Awake() override { Trace(label + ".Awake(" + std::to_string(number) + ")"); }
    void OnEnable() override { Trace(label + ".OnEnable"); }
    void Start() override { Trace(label + ".Start"); }
    void Update() override {
        // Recorded before the throw, so a failing Update still shows in the trace.
        Trace(label + ".Update");
        if (throwInUpdate) throw std::runtime_error("boom");
    }
    void LateUpdate() override { Trace(label + ".LateUpdate"); }
    void OnDisable() override { Trace(label + ".OnDisable"); }
    void OnDestroy() override { Trace(label + ".OnDestroy"); }
};

// Adds nothing of its own; it gives the type tests a third level below ScriptComponent and
// Recorder.
class Special : public Recorder {};

// Runs before each fixture test, so the same type under the same name must be accepted repeatedly.
// A second name for a type is refused, as the "Test.Other" check shows.
void RegisterTestTypes() {
    RegisterEngineTypes();
    RegisterType<IGreeter>("Test.IGreeter").Interface();
    RegisterType<Recorder>("Test.Recorder").Base<ScriptComponent>().Implements<IGreeter>();
    RegisterType<Special>("Test.Special").Base<Recorder>();
}

PlayerConfig TestConfig(const ZKTest::TempDir& dir) {
    return ZKTest::ManualPlayerConfig(dir);
}

struct CoreFixture : ::testing::Test {
    ZKTest::TempDir dir;
    std::vector<std::string> trace;
    LogCapture log;
    void SetUp() override {
        RegisterTestTypes();
        g_Trace = &trace;
    }
    // Clears the pointer before the fixture and its vector are destroyed, so a later hook can't
    // write into freed memory.
    void TearDown() override { g_Trace = nullptr; }
};

}  // namespace

TEST_F(CoreFixture, TypesByNameKnowTheirBasesAndInterfaces) {
    Player player(TestConfig(dir));
    const Type* recorder = TypeRegistry::Find("Test.Recorder");
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->Name(), "Recorder");
    EXPECT_EQ(recorder->Namespace(), "Test");
    // Special never names the interface itself; it gets it through its base Recorder.
    EXPECT_TRUE(TypeOf<IGreeter>()->IsAssignableFrom(TypeOf<Special>()));
    EXPECT_TRUE(TypeOf<ScriptComponent>()->IsAssignableFrom(recorder));
    // Assignability runs one way: a Recorder variable can take a Special, but not the reverse.
    EXPECT_FALSE(TypeOf<Special>()->IsAssignableFrom(recorder));
    EXPECT_TRUE(TypeOf<Special>()->IsSubclassOf(recorder));
    EXPECT_TRUE(TypeOf<IGreeter>()->IsInterface());
    EXPECT_FALSE(TypeOf<IGreeter>()->CanCreateInstance());
    auto instance = TypeOf<Special>()->CreateInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetType(), TypeOf<Special>());
    EXPECT_TRUE(recorder->IsInstanceOfType(instance.get()));
    EXPECT_EQ(TypeRegistry::Find("Test.Missing"), nullptr);
    // Special is already registered as "Test.Special", and a type can't take a second name.
    EXPECT_THROW(RegisterType<Special>("Test.Other"), std::logic_error);
}

TEST(Delegate, ComparesByFunctionAndTarget) {
    struct Counter {
        int n = 0;
        void Add() { ++n; }
        void Other() {}
    } a, b;
    // Equality needs the same target and the same function: d3 differs from d1 in the target, d4
    // in the function.
    Delegate<void()> d1(&a, &Counter::Add), d2(&a, &Counter::Add), d3(&b, &Counter::Add), d4(&a, &Counter::Other);
    EXPECT_TRUE(d1 == d2);
    EXPECT_FALSE(d1 == d3);
    EXPECT_FALSE(d1 == d4);
    Event<> ev;
    ev += d1;
    ev += d3;
    ev += d1;
    // The list is d1, d3, d1, so a is counted twice and b once. After one removal d1 and d3
    // remain, and the next call brings a to 3 and b to 2.
    ev.Invoke();
    EXPECT_EQ(a.n, 2);
    ev -= d2;  // removes the last equal one
    EXPECT_EQ(ev.Count(), 2u);
    ev.Invoke();
    EXPECT_EQ(a.n, 3);
    EXPECT_EQ(b.n, 2);
    // A lambda can't be compared by content, so a delegate made from one equals its copies but not
    // a delegate made from another lambda, even if both do nothing.
    auto lambda = Delegate<void()>([] {});
    auto copy = lambda;
    EXPECT_TRUE(lambda == copy);
    EXPECT_FALSE(lambda == Delegate<void()>([] {}));
}

TEST(Delegate, ConnectionsEndExactlyTheirOwnSubscription) {
    std::vector<std::string> calls;
    Event<int> ev;
    Sink<int> sink(ev);
    // The name is captured by value because the handler outlives this call, while calls is shared
    // by reference. Handler "a" called with 1 records "a1".
    auto handler = [&](const char* name) { return [&calls, name](int v) { calls.push_back(name + std::to_string(v)); }; };
    Connection a = sink.Connect(handler("a"));
    Connection b;
    {
        ScopedConnection scoped = sink.Connect(handler("s"));
        b = sink.Connect(handler("b"));
        ev.Invoke(1);
        EXPECT_TRUE(scoped.Connected());
    }  // the scoped one ends here
    a.Disconnect();
    a.Disconnect();  // a second time does nothing
    ev.Invoke(2);
    // The first call reaches all three in order of connection. By the second, the scoped one has
    // ended with its block and a was disconnected, so only b is left.
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "s1", "b1", "b2"}));
    EXPECT_FALSE(a.Connected());
    EXPECT_TRUE(b.Connected());

    // Two subscriptions of equal delegates: each connection removes its own.
    struct Counter {
        int n = 0;
        void Add(int) { ++n; }
    } counter;
    Connection first = sink.Connect(Delegate<void(int)>(&counter, &Counter::Add));
    Connection second = sink.Connect(Delegate<void(int)>(&counter, &Counter::Add));
    // Comparing delegates couldn't tell these two apart, so the connection must know its own
    // entry. One handler stays, and the next call counts to 1.
    first.Disconnect();
    EXPECT_TRUE(second.Connected());
    ev.Invoke(3);
    EXPECT_EQ(counter.n, 1);

    // A connection that outlives its event does nothing.
    auto shortLived = std::make_unique<Event<int>>();
    // The sink is a temporary and is gone after this statement, so the connection can't depend on
    // it. Its destructor at the end of the test must also cope with the dead event.
    ScopedConnection late = Sink<int>(*shortLived).Connect(handler("x"));
    shortLived.reset();
    EXPECT_FALSE(late.Connected());
}

TEST_F(CoreFixture, PlayerSceneEventsTakeScopedConnections) {
    // The file gives no name, so the "One" expected below comes from the name the scene is loaded
    // by.
    dir.Write("scenes/One.scene.json", R"({"objects":[{"name":"A"}]})");
    Player player(TestConfig(dir));
    std::vector<std::string> loaded;
    {
        ScopedConnection c = SceneManager::SceneLoaded().Connect([&](Scene s, LoadSceneMode) { loaded.push_back(s.Name()); });
        SceneManager::LoadScene("One", LoadSceneMode::Additive);
    }
    SceneManager::LoadScene("One", LoadSceneMode::Additive);
    EXPECT_EQ(loaded, std::vector<std::string>{"One"});
    // The list alone would only show that the handler wasn't called; this shows that the
    // subscription itself is gone.
    EXPECT_TRUE(player.SceneLoaded().Empty());
}

TEST_F(CoreFixture, SceneFileCreatesComponentsInFileOrderWithFieldsBeforeAwake) {
    // Covers the odd cases together: B starts inactive, C has a component of an unknown type
    // before a good one, and that one carries a field nobody declared.
    dir.Write("scenes/Launch.scene.json", R"({
      "name": "Launch",
      "objects": [
        {"name": "A", "components": [{"type": "Test.Recorder", "fields": {"label": "a", "number": 1}}],
         "children": [{"name": "A1", "components": [{"type": "Test.Recorder", "fields": {"label": "a1", "number": 2}}]}]},
        {"name": "B", "active": false, "components": [{"type": "Test.Special", "fields": {"label": "b"}}]},
        {"name": "C", "components": [{"type": "Test.Nope"}, {"type": "Test.Recorder", "fields": {"label": "c", "bogus": 1}}]}
      ]})");
    Player player(TestConfig(dir));
    Scene scene = SceneManager::LoadScene("Launch");
    ASSERT_TRUE(scene.IsValid());
    EXPECT_EQ(scene.Name(), "Launch");
    EXPECT_EQ(SceneManager::GetActiveScene(), scene);
    // Each component gets Awake and OnEnable together before the next, and a parent's come before
    // its child's. B is missing because it is inactive. C's good component still wakes, with its
    // default number 0, so the unknown ones cost only a warning.
    EXPECT_EQ((std::vector<std::string>{"a.Awake(1)", "a.OnEnable", "a1.Awake(2)", "a1.OnEnable", "c.Awake(0)",
                                        "c.OnEnable"}),
              trace);
    EXPECT_TRUE(log.Contains(LogType::Warning, "Test.Nope"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "bogus"));
    trace.clear();
    player.RunFrame(0.016);
    // Phases run across all objects: every Start comes before the first Update, and every Update
    // before the first LateUpdate.
    EXPECT_EQ((std::vector<std::string>{"a.Start", "a1.Start", "c.Start", "a.Update", "a1.Update", "c.Update",
                                        "a.LateUpdate", "a1.LateUpdate", "c.LateUpdate"}),
              trace);
    SceneObject* b = nullptr;
    for (SceneObject* root : scene.GetRootObjects())
        if (root->Name() == "B") b = root;
    ASSERT_NE(b, nullptr);
    trace.clear();
    // Activation runs the postponed Awake and OnEnable inside this call, without waiting for a
    // frame.
    b->SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"b.Awake(0)", "b.OnEnable"}), trace);
    EXPECT_EQ(SceneObject::Find("A1")->GetComponent<IGreeter>()->Greet(), "hi a1");
    // Lookup by runtime type and by template argument must find the same component, whether asked
    // for by interface or by class.
    EXPECT_EQ(SceneObject::Find("A1")->GetComponent(TypeOf<IGreeter>()), SceneObject::Find("A1")->GetComponent<Recorder>());
}

TEST_F(CoreFixture, ExceptionInAHookIsLoggedAndTheFrameGoesOn) {
    Player player(TestConfig(dir));
    auto go = SceneObject::Create("X");
    auto* first = go->AddComponent<Recorder>();
    first->label = "x";
    first->throwInUpdate = true;
    auto* second = go->AddComponent<Recorder>();
    second->label = "y";
    player.RunFrame(0.016);
    EXPECT_TRUE(log.Contains(LogType::Exception, "boom"));
    // The second component shows that the others still get their turn after the throw; the
    // LateUpdate of the first shows that a throwing component isn't switched off.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "y.Update"), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "x.LateUpdate"), trace.end());
}

TEST_F(CoreFixture, DestroyIsDeferredToTheEndOfTheFrameAndRefsReadNull) {
    Player player(TestConfig(dir));
    auto parent = SceneObject::Create("P");
    auto child = SceneObject::Create("C");
    // Only the parent is destroyed below, so the child and its component must go with it.
    child->GetTransform().SetParent(&parent->GetTransform());
    Ref<Recorder> rec = child->AddComponent<Recorder>();
    rec->label = "c";
    Ref<SceneObject> childRef = child.get();
    // Dropping this handle doesn't destroy the object: its component is still alive a frame later.
    child.reset();
    // Lets the first Awake and Start pass before the trace is cleared, so what follows belongs to
    // the destruction.
    player.RunFrame(0.016);
    trace.clear();
    Object::Destroy(parent.get());
    EXPECT_TRUE(rec);  // still there until the frame ends
    player.RunFrame(0.016);
    EXPECT_FALSE(rec);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(rec.Get(), nullptr);
    // Using a dead reference throws rather than reading freed memory. The cast only marks the
    // value as unused on purpose.
    EXPECT_THROW((void)rec->label, NullReferenceException);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "c.OnDestroy"), trace.end());
    EXPECT_EQ(player.ScriptCount(), 0u);
}

TEST_F(CoreFixture, SingleLoadKeepsOnlyObjectsMarkedToSurvive) {
    dir.Write("scenes/One.scene.json", R"({"objects":[{"name":"Keep","dontDestroyOnLoad":true},{"name":"Drop"}]})");
    dir.Write("scenes/Two.scene.json", R"({"objects":[{"name":"Two"}]})");
    Player player(TestConfig(dir));
    SceneManager::LoadScene("One");
    Ref<SceneObject> keep = SceneObject::Find("Keep");
    Ref<SceneObject> drop = SceneObject::Find("Drop");
    std::vector<std::string> unloaded;
    SceneManager::SceneUnloaded() += [&](Scene s) { unloaded.push_back(s.Name()); };
    auto op = SceneManager::LoadSceneAsync("Two", LoadSceneMode::Single);
    // The request alone changes nothing; the load is carried out by the next frame.
    EXPECT_FALSE(op->IsDone());
    player.RunFrame(0.016);
    EXPECT_TRUE(op->IsDone());
    // Destruction waits for the end of a frame, so one more runs before the references are
    // checked.
    player.RunFrame(0.016);
    EXPECT_TRUE(keep);
    EXPECT_FALSE(drop);
    EXPECT_EQ(unloaded, std::vector<std::string>{"One"});
    // Keep has outlived scene One, yet One no longer counts as a loaded scene.
    EXPECT_EQ(SceneManager::SceneCount(), 1);
    EXPECT_EQ(SceneManager::GetActiveScene().Name(), "Two");
    // A missing scene is no exception: the caller gets an invalid scene and the reason goes to the
    // log.
    EXPECT_FALSE(SceneManager::LoadScene("Missing").IsValid());
    EXPECT_TRUE(log.Contains(LogType::Error, "Missing"));
}

TEST_F(CoreFixture, TimeFollowsTheClockAndTimeScale) {
    Player player(TestConfig(dir));
    player.RunFrame(0.1);
    EXPECT_EQ(Time::FrameCount(), 1);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.1f);
    Time::SetTimeScale(0.5f);
    // At half speed 0.2 s of real time counts as 0.1 s. Scaled time is then 0.1 + 0.1 = 0.2, while
    // unscaled time is 0.1 + 0.2 = 0.3.
    player.RunFrame(0.2);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.2f);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.1f);
    EXPECT_NEAR(Time::CurrentTime(), 0.2, 1e-6);
    EXPECT_NEAR(Time::UnscaledTime(), 0.3, 1e-6);
    EXPECT_NEAR(Time::RealtimeSinceStartupAsDouble(), 0.3, 1e-6);
    player.RunFrame(5.0);  // a long stall is clamped for scaled time
    // The 5 s frame is cut to a third of a second first and then halved by the time scale, which
    // gives about 0.167 s.
    EXPECT_NEAR(Time::DeltaTime(), 0.5f / 3.0f, 1e-6);
}

TEST(EngineLog, FilterAndSubscribersFromAnyThread) {
    LogCapture log;
    // With this filter only errors and exceptions get through, so "info" and "warn" are lost. The
    // Warning filter further down lets "assert" and "warn2" pass but not "info2".
    Debug::SetFilterLogType(LogType::Error);
    Debug::Log("info");
    Debug::LogWarning("warn");
    Debug::LogError("err");
    Debug::LogException("exc");
    Debug::SetFilterLogType(LogType::Warning);
    Debug::LogAssertion("assert");
    Debug::LogWarning("warn2");
    Debug::Log("info2");
    // The filter is static and would carry over into later tests, so it goes back to letting
    // everything through.
    Debug::SetFilterLogType(LogType::Log);
    std::thread t([] { Debug::Log("from thread"); });
    // Joining before the entries are read makes sure the other thread's message is in and comes
    // last.
    t.join();
    std::vector<std::string> got;
    for (auto& e : log.Entries()) got.push_back(e.message);
    EXPECT_EQ(got, (std::vector<std::string>{"err", "exc", "assert", "warn2", "from thread"}));
}
