// State machines: hook order, starting and changing states, time, shutdown, data, FSM events and the checks
// that log and change nothing.
#include <gtest/gtest.h>

#include <functional>

#include "BuiltinAOT/Framework/Fsm/Fsm.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"

using namespace ZK::FW;

namespace {

// Template states record each hook in a shared trace, so a test can compare the exact order of
// calls that a machine makes on them. A machine takes over its list of states and runs OnInit on
// them in its constructor; Start then enters one, Update drives it, and Shutdown leaves it and
// destroys them all. Refused calls are checked through the engine's log and through the state that
// stays current. The fixture registers the state types, since lookups by type and the logged texts
// use the registered names.
std::vector<std::string> g_Trace;

struct Owner {};
using OwnerFsm = Fsm<Owner>;

// A machine finds its states by class, so each number gives a separate state type. The hooks
// record themselves before calling the base class.
template <int N>
class S : public FsmState<Owner> {
public:
    std::function<void(OwnerFsm*)> onUpdate;
    std::string Name() const { return "S" + std::to_string(N); }
    void OnInit(OwnerFsm* fsm) override {
        g_Trace.push_back(Name() + ".Init");
        FsmState::OnInit(fsm);
    }
    void OnEnter(OwnerFsm* fsm) override {
        g_Trace.push_back(Name() + ".Enter");
        FsmState::OnEnter(fsm);
    }
    void OnUpdate(OwnerFsm* fsm, float e, float r) override {
        g_Trace.push_back(Name() + ".Update(" + Engine::Format("{0},{1}", e, r) + ")");
        // A callback that changes state returns into this method of the state just left, so the
        // lines after it still run.
        if (onUpdate) onUpdate(fsm);
        FsmState::OnUpdate(fsm, e, r);
    }
    void OnLeave(OwnerFsm* fsm, bool isShutdown) override {
        g_Trace.push_back(Name() + ".Leave(" + (isShutdown ? "shutdown" : "change") + ")");
        FsmState::OnLeave(fsm, isShutdown);
    }
    void OnDestroy(OwnerFsm* fsm) override {
        g_Trace.push_back(Name() + ".Destroy");
        FsmState::OnDestroy(fsm);
    }
};
using A = S<1>;
using B = S<2>;
using C = S<3>;
struct NotAState : Engine::Typed {};

// Builds the list in the order of the template arguments, which is also the order of the Init and
// Destroy entries. A type may be named twice, to test the refusal of duplicates.
template <class... T>
OwnerFsm::StateList States() {
    OwnerFsm::StateList list;
    (list.push_back(std::make_unique<T>()), ...);
    return list;
}

struct Events {
    std::vector<std::string> got;
    // The cast needs a std::string inside the any; firing with a bare literal would store a const
    // char* and throw here.
    void One(OwnerFsm*, Engine::Typed*, const std::any& data) { got.push_back("one:" + std::any_cast<std::string>(data)); }
    void Two(OwnerFsm*, Engine::Typed*, const std::any&) { got.push_back("two"); }
};

class FsmTest : public ZKTest::FrameworkTest {
protected:
    // The Base links are what the check for "is a state" can follow. NotAState is registered
    // without one, so it has a name for the message but fails the check.
    void SetUp() override {
        FrameworkTest::SetUp();
        g_Trace.clear();
        Engine::RegisterType<FsmState<Owner>>("Test.Fsm.FsmState<Owner>").Abstract();
        Engine::RegisterType<A>("Test.Fsm.A").Base<FsmState<Owner>>();
        Engine::RegisterType<B>("Test.Fsm.B").Base<FsmState<Owner>>();
        Engine::RegisterType<C>("Test.Fsm.C").Base<FsmState<Owner>>();
        Engine::RegisterType<NotAState>("Test.Fsm.NotAState");
    }
    // Compares whole messages, so a changed word or type name in a log text fails the test.
    bool EngineLogged(Engine::LogType type, const std::string& text) const {
        for (auto& m : engineLog.Messages(type))
            if (m == text) return true;
        return false;
    }
    Owner owner;
};

}  // namespace

TEST_F(FsmTest, InitRunsAtConstructionThenStartEntersOnce) {
    OwnerFsm fsm("machine", &owner, States<A, B, C>());
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"S1.Init", "S2.Init", "S3.Init"}));
    EXPECT_FALSE(fsm.IsRunning());
    EXPECT_EQ(fsm.CurrentStateName(), std::nullopt);
    EXPECT_EQ(fsm.FsmStateCount(), 3);

    fsm.Start<B>();
    fsm.Update(0.25f, 0.5f);
    // A second Start is refused as a whole: B is not left, A is not entered, and B's time of 0.25
    // stays.
    fsm.Start<A>();
    EXPECT_TRUE(EngineLogged(Engine::LogType::Error, "当前状态机已开始，无法再次开始"));
    EXPECT_EQ(fsm.CurrentState(), fsm.GetState<B>());
    EXPECT_EQ(fsm.CurrentStateName(), "Test.Fsm.B");
    // Only the first argument of Update counts towards the state's time; 0.5 would mean that the
    // second one was added.
    EXPECT_FLOAT_EQ(fsm.CurrentStateTime(), 0.25f);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"S1.Init", "S2.Init", "S3.Init", "S2.Enter", "S2.Update(0.25,0.5)"}));
}

TEST_F(FsmTest, ChangeStateInsideUpdateTakesEffectAtOnce) {
    OwnerFsm fsm("machine", &owner, States<A, B>());
    // The change is complete when ChangeState returns: A has been left and B entered while A's
    // update is still on the stack.
    fsm.GetState<A>()->onUpdate = [&](OwnerFsm* f) {
        f->GetState<A>()->ChangeState<B>(f);
        g_Trace.push_back("rest of A.Update, current " + *f->CurrentStateName());
    };
    fsm.Start(Engine::TypeOf<A>());
    g_Trace.clear();
    fsm.Update(0.1f, 0.1f);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"S1.Update(0.1,0.1)", "S1.Leave(change)", "S2.Enter",
                                                 "rest of A.Update, current Test.Fsm.B"}));
    // The 0.1 of the frame in which the change happened is not credited to B.
    EXPECT_EQ(fsm.CurrentStateTime(), 0);
    EXPECT_EQ(FrameworkLog(), std::vector<std::string>{"Change State: Test.Fsm.B"});
    g_Trace.clear();
    fsm.Update(0.1f, 0.1f);
    EXPECT_EQ(g_Trace, std::vector<std::string>{"S2.Update(0.1,0.1)"});

    // To the current class: leaves and enters again. To a class the machine lacks: an info line, no change.
    g_Trace.clear();
    fsm.ChangeState<B>();
    fsm.ChangeState(Engine::TypeOf<C>());
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"S2.Leave(change)", "S2.Enter"}));
    EXPECT_TRUE(EngineLogged(Engine::LogType::Log, "获取到的状态为空，无法切换：Test.Fsm.C"));
    EXPECT_EQ(fsm.CurrentState(), fsm.GetState<B>());
}

TEST_F(FsmTest, StateTimeCountsScaledTimeOnly) {
    OwnerFsm fsm("machine", &owner, States<A>());
    fsm.Start<A>();
    fsm.Update(0.5f, 0.5f);
    fsm.Update(0, 0.5f);  // paused: time scale 0
    EXPECT_FLOAT_EQ(fsm.CurrentStateTime(), 0.5f);
    EXPECT_EQ(g_Trace.back(), "S1.Update(0,0.5)");
}

TEST_F(FsmTest, ShutdownLeavesThenDestroysEveryState) {
    OwnerFsm fsm("machine", &owner, States<A, B>());
    fsm.SetData("kept", 1);
    fsm.Start<B>();
    g_Trace.clear();
    // Only the current state is left; A was never entered and gets just its Destroy. Destruction
    // follows the order of the list, not the order of use.
    fsm.Shutdown();
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"S2.Leave(shutdown)", "S1.Destroy", "S2.Destroy"}));
    EXPECT_FALSE(fsm.IsRunning());
    EXPECT_TRUE(fsm.IsDestroyed());
    EXPECT_FALSE(fsm.HasData("kept"));
    EXPECT_FALSE(fsm.GetData("kept").has_value());
    EXPECT_EQ(fsm.GetState<A>(), nullptr);
    // The states are gone after Shutdown, so the lookup finds nothing and the call ends in a log
    // line instead of restarting the machine.
    fsm.Start<A>();
    EXPECT_TRUE(EngineLogged(Engine::LogType::Log, "获取到的状态为空，无法开始"));
}

TEST_F(FsmTest, DataHoldsPlainValuesByExactType) {
    OwnerFsm fsm("machine", &owner, States<A>());
    // The literal is stored as a std::string, which is why it can be read back as one below.
    fsm.SetData("NextScenePath", "Assets/Scenes/Main.scene");
    fsm.SetData("show_ui_begin_time", 1.5f);
    fsm.SetData("dll_loaded", true);
    // An empty value still counts as present, but reads as the default of the requested type, just
    // as a missing name does. A value of another type throws instead: a float is not converted to
    // double.
    fsm.SetData("none", std::any());
    EXPECT_EQ(fsm.GetData<std::string>("NextScenePath"), "Assets/Scenes/Main.scene");
    EXPECT_FLOAT_EQ(fsm.GetData<float>("show_ui_begin_time"), 1.5f);
    EXPECT_TRUE(fsm.GetData<bool>("dll_loaded"));
    EXPECT_TRUE(fsm.HasData("none"));
    EXPECT_EQ(fsm.GetData<std::string>("none"), "");
    EXPECT_EQ(fsm.GetData<int>("missing"), 0);
    EXPECT_THROW(fsm.GetData<double>("show_ui_begin_time"), std::bad_any_cast);
    EXPECT_TRUE(fsm.RemoveData("dll_loaded"));
    EXPECT_FALSE(fsm.RemoveData("dll_loaded"));

    // An empty name is logged on both setting and getting, yet it works as a key and returns the
    // 3.
    fsm.SetData("", 3);
    EXPECT_EQ(fsm.GetData<int>(""), 3);
    EXPECT_TRUE(EngineLogged(Engine::LogType::Log, "要设置的状态机数据名字为空"));
    EXPECT_TRUE(EngineLogged(Engine::LogType::Log, "要获取的状态机数据名字为空"));
}

TEST_F(FsmTest, FsmEventsGoToTheCurrentState) {
    OwnerFsm fsm("machine", &owner, States<A, B>());
    Events events;
    FsmEventHandler<Owner> one(&events, &Events::One), two(&events, &Events::Two);
    auto* a = fsm.GetState<A>();
    a->SubscribeEvent(7, one);
    a->SubscribeEvent(7, two);
    a->SubscribeEvent(7, one);
    // Without a current state the event is logged and dropped, not kept for later: nothing arrives
    // when the machine starts.
    fsm.FireEvent(nullptr, 7, std::string("x"));
    EXPECT_TRUE(EngineLogged(Engine::LogType::Log, "当前状态为空，无法抛出事件"));
    EXPECT_TRUE(events.got.empty());

    fsm.Start<A>();
    fsm.FireEvent(nullptr, 7, std::string("x"));
    EXPECT_EQ(events.got, (std::vector<std::string>{"one:x", "two", "one:x"}));
    events.got.clear();
    // From one, two, one this leaves one, two. Removing the first match instead would give "two"
    // before "one:y". The unknown id 8 on the next line changes nothing.
    a->UnsubscribeEvent(7, one);  // the last equal handler
    a->UnsubscribeEvent(8, one);
    fsm.FireEvent(nullptr, 7, std::string("y"));
    EXPECT_EQ(events.got, (std::vector<std::string>{"one:y", "two"}));
    a->SubscribeEvent(7, FsmEventHandler<Owner>());
    EXPECT_TRUE(EngineLogged(Engine::LogType::Error, "状态机事件处理方法为空，无法订阅状态机事件"));
}

TEST_F(FsmTest, ConstructionAndTypeChecksLogTheirMessages) {
    // A null owner and an empty list are only logged, and the machine is still constructed. A null
    // or repeated state, as below, makes the constructor throw.
    OwnerFsm orphan("orphan", nullptr, OwnerFsm::StateList{});
    EXPECT_TRUE(EngineLogged(Engine::LogType::Error, "状态机持有者为空"));
    EXPECT_TRUE(EngineLogged(Engine::LogType::Error, "状态机没有状态"));

    OwnerFsm::StateList withHole = States<A>();
    withHole.push_back(nullptr);
    EXPECT_THROW(OwnerFsm("holes", &owner, std::move(withHole)), std::invalid_argument);
    EXPECT_TRUE(EngineLogged(Engine::LogType::Error, "要添加进状态机的状态为空"));
    EXPECT_THROW(OwnerFsm("twice", &owner, States<A, B, A>()), std::invalid_argument);
    EXPECT_TRUE(EngineLogged(Engine::LogType::Error, "要添加进状态机的状态已存在：Test.Fsm.A"));

    OwnerFsm fsm("machine", &owner, States<A>());
    EXPECT_EQ(fsm.GetState(Engine::TypeOf<NotAState>()), nullptr);
    EXPECT_TRUE(EngineLogged(Engine::LogType::Error,
                             "要获取的状态Test.Fsm.NotAState没有直接或间接的实现Test.Fsm.FsmState<Owner>"));
    fsm.Start<A>();
    // These calls go through the state's own ChangeState, which logs and returns on a wrong type
    // or a null machine, so A is still current at the end.
    fsm.GetState<A>()->ChangeState(&fsm, Engine::TypeOf<NotAState>());
    EXPECT_TRUE(EngineLogged(Engine::LogType::Error, "要切换的状态没有直接或间接实现FsmState<T>，无法切换"));
    fsm.GetState<A>()->ChangeState(nullptr, Engine::TypeOf<B>());
    EXPECT_TRUE(EngineLogged(Engine::LogType::Error, "需要切换状态的状态机为空，无法切换"));
    EXPECT_FALSE(fsm.HasState(Engine::TypeOf<B>()));
    EXPECT_TRUE(fsm.HasState<A>());
    EXPECT_EQ(fsm.CurrentState(), fsm.GetState<A>());
}
