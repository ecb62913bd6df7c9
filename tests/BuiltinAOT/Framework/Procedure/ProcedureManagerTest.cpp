// The procedure manager: procedures created by type name, the FSM "Procedure", the entrance procedure entered
// at the end of the first frame, the duration line on leaving, failures that leave no FSM, and shutdown.
#include <gtest/gtest.h>

#include <functional>

#include "BuiltinAOT/Framework/Base/FrameworkException.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "Engine/Scene.h"
#include "Engine/Time.h"

using namespace ZK::FW;

namespace {

// One list shared by all procedures, so it shows the order of calls across them. Tests clear it
// between phases and compare only what follows.
std::vector<std::string> g_Trace;
// Called from the update of ProcB only, which lets a test act from inside a running state. Empty
// means no action.
std::function<void(ProcedureOwner*)> g_OnBUpdate;

// One body yields several distinct C++ types, which is needed because procedures are looked up by
// type. N also picks the letter in the trace: P<1> gives 'A' + 1, so "B".
template <int N>
class P : public ProcedureBase {
public:
    std::string Tag() const { return std::string(1, static_cast<char>('A' + N)); }
    void OnInit(ProcedureOwner* o) override {
        g_Trace.push_back(Tag() + ".Init");
        ProcedureBase::OnInit(o);
    }
    // The frame number is part of the entry, so "B.Enter@1" states that B was entered during frame
    // 1. As in the other overrides, the trace is written before the base class acts.
    void OnEnter(ProcedureOwner* o) override {
        g_Trace.push_back(Tag() + ".Enter@" + std::to_string(Engine::Time::FrameCount()));
        ProcedureBase::OnEnter(o);
    }
    void OnUpdate(ProcedureOwner* o, float e, float r) override {
        g_Trace.push_back(Tag() + ".Update");
        // The hook runs ahead of the base update, while the machine is still updating ProcB.
        if (N == 1 && g_OnBUpdate) g_OnBUpdate(o);
        ProcedureBase::OnUpdate(o, e, r);
    }
    void OnLeave(ProcedureOwner* o, bool isShutdown) override {
        g_Trace.push_back(Tag() + (isShutdown ? ".Leave(shutdown)" : ".Leave"));
        ProcedureBase::OnLeave(o, isShutdown);
    }
    void OnDestroy(ProcedureOwner* o) override {
        g_Trace.push_back(Tag() + ".Destroy");
        ProcedureBase::OnDestroy(o);
    }
};
using ProcA = P<0>;
using ProcB = P<1>;
using ProcC = P<2>;
// Registered under a name but not derived from ProcedureBase: the name can be found, yet no
// procedure can be made from it.
struct NotAProcedure : Engine::Typed {};

// Drives the registry once a frame, as the launcher does.
class Driver : public Engine::ScriptComponent {
public:
    void Update() override {
        FrameworkManagerManager::OnUpdate(Engine::Time::DeltaTime(), Engine::Time::UnscaledDeltaTime());
    }
};

// Asks for the current procedure during the first frame, before its end.
class Probe : public Engine::ScriptComponent {
public:
    // Only the first update asks. The flags tell three outcomes apart: `threw` means that there is
    // no machine yet, `answeredNone` that there is one without a current state, and `asked` alone
    // that a procedure was already running.
    void Update() override {
        if (asked) return;
        asked = true;
        auto* pm = FrameworkManagerManager::GetManager<IProcedureManager>();
        try {
            answeredNone = pm->CurrentProcedure() == nullptr;
        } catch (const FrameworkException&) {
            threw = true;
        }
    }
    bool asked = false, answeredNone = false, threw = false;
};

class ProcedureManagerTest : public ZKTest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        g_Trace.clear();
        g_OnBUpdate = nullptr;
        // The scene files refer to the types by these names, so the strings here and in the JSON
        // must agree.
        Engine::RegisterType<ProcA>("Test.Procedure.ProcA").Base<ProcedureBase>();
        Engine::RegisterType<ProcB>("Test.Procedure.ProcB").Base<ProcedureBase>();
        Engine::RegisterType<ProcC>("Test.Procedure.ProcC").Base<ProcedureBase>();
        Engine::RegisterType<NotAProcedure>("Test.Procedure.NotAProcedure");
        Engine::RegisterType<Driver>("Test.Procedure.Driver").Base<Engine::ScriptComponent>();
        Engine::RegisterType<Probe>("Test.Procedure.Probe").Base<Engine::ScriptComponent>();
    }
    void TearDown() override {
        // The hook captures local variables of the test by reference, and those are gone by now.
        // It is cleared first so that an update during the base teardown cannot reach them.
        g_OnBUpdate = nullptr;
        PlayerTest::TearDown();
    }

    // Loads a launch scene with the FSM manager, the procedure manager and a driver.
    ProcedureManager* Launch(const std::string& names, const std::string& entrance) {
        dir.Write("scenes/Launch.scene.json", R"({"objects": [
            {"name": "Framework", "components": [
                {"type": "ZK.FW.FsmManager"},
                {"type": "ZK.FW.ProcedureManager", "fields": {"m_AvailableProcedureTypeNames": [)" + names +
                                                      R"(], "m_EntranceProcedureTypeName": ")" + entrance + R"("}},
                {"type": "Test.Procedure.Probe"},
                {"type": "Test.Procedure.Driver"}]}]})");
        Engine::SceneManager::LoadScene("Launch");
        return FrameworkManagerManager::GetManager<ProcedureManager>();
    }

    // Catches FrameworkException only; another exception type escapes and fails the test. A call
    // that does not throw gives "no exception", which makes a failed comparison readable.
    static std::string MessageOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const FrameworkException& e) {
            return e.what();
        }
        return "no exception";
    }
};

}  // namespace

TEST_F(ProcedureManagerTest, CreatesProceduresAndEntersTheEntranceAtTheEndOfTheFirstFrame) {
    ProcedureManager* pm = Launch(R"("Test.Procedure.ProcA", "Test.Procedure.ProcB", "Test.Procedure.ProcC")",
                                  "Test.Procedure.ProcB");
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->Priority(), -100);
    EXPECT_EQ(MessageOf([&] { pm->CurrentProcedure(); }), "You must initialize procedure first.");

    player->RunFrame(0.5);
    // Every procedure is initialised, in configured order, before the entrance is entered. The
    // entrance gets no update in the frame that enters it.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"A.Init", "B.Init", "C.Init", "B.Enter@1"}));
    auto* probe = Engine::SceneObject::Find("Framework")->GetComponent<Probe>();
    // During the first frame the machine already exists but has no current state, so the probe
    // gets null and no exception.
    EXPECT_TRUE(probe->answeredNone);
    EXPECT_FALSE(probe->threw);
    EXPECT_EQ(pm->CurrentProcedure(), pm->GetProcedure<ProcB>());
    EXPECT_TRUE(FrameworkManagerManager::GetManager<FsmManager>()->HasFsm("Procedure"));
    EXPECT_TRUE(pm->HasProcedure<ProcC>());

    player->RunFrame(0.25);
    EXPECT_EQ(g_Trace.back(), "B.Update");
    // The time counts from the entry at the end of the first frame: 0.25, not 0.5 + 0.25 = 0.75.
    EXPECT_FLOAT_EQ(pm->CurrentProcedureTime(), 0.25f);

    // Starting a machine that already runs is logged as an error and does not throw, and ProcB
    // stays current.
    pm->StartProcedure<ProcA>();
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error, "当前状态机已开始，无法再次开始"));
    EXPECT_EQ(pm->CurrentProcedure(), pm->GetProcedure<ProcB>());
}

TEST_F(ProcedureManagerTest, LeavingLogsTheRealDuration) {
    ProcedureManager* pm = Launch(R"("Test.Procedure.ProcB", "Test.Procedure.ProcC")", "Test.Procedure.ProcB");
    player->RunFrame(0.5);  // B entered at real time 0.5
    // The hook is in place for both following frames; the flag holds the change back until the
    // second one, so that ProcB first spends a full frame at the reduced time scale.
    bool change = false;
    g_OnBUpdate = [&](ProcedureOwner* owner) {
        if (change) owner->GetState<ProcB>()->ChangeState<ProcC>(owner);
    };
    // Half speed separates the two clocks. ProcB lasts 1.0 + 1.5 = 2.5 s in real time but only
    // 1.25 s in scaled time, and the log line must show 2.5.
    Engine::Time::SetTimeScale(0.5f);
    player->RunFrame(1.0);
    change = true;
    player->RunFrame(1.5);  // leaves at real time 3.0
    EXPECT_EQ(pm->CurrentProcedure(), pm->GetProcedure<ProcC>());
    EXPECT_TRUE(logHelper->Contains(Log::ELogLevel::Info, "aot ProcB OnLeave 用时 ==2.5"));
    EXPECT_TRUE(logHelper->Contains(Log::ELogLevel::Info, "Change State: Test.Procedure.ProcC"));

    g_Trace.clear();
    pm->Shutdown();
    // Only the current procedure is left, with the shutdown flag set. After that both are
    // destroyed in configured order, including ProcB, which was left earlier.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"C.Leave(shutdown)", "B.Destroy", "C.Destroy"}));
    // ProcC was entered in the last frame and no frame has run since, so its duration is 0.
    EXPECT_TRUE(logHelper->Contains(Log::ELogLevel::Info, "aot ProcC OnLeave 用时 ==0"));
    EXPECT_EQ(MessageOf([&] { pm->CurrentProcedureTime(); }), "You must initialize procedure first.");
    EXPECT_FALSE(FrameworkManagerManager::GetManager<FsmManager>()->HasFsm("Procedure"));
}

TEST_F(ProcedureManagerTest, FailuresLeaveNoFsmAndAreLogged) {
    // `names` and `entrance` are passed to Launch as they stand; `log` is the complete list of
    // expected framework messages, in order.
    struct Case {
        std::string names, entrance;
        std::vector<std::string> log;
    };
    // A missing entrance is found after the procedures were created and logs one line. A failure
    // during creation logs its specific cause and then the general line, while an empty list has
    // no specific cause and logs the general line alone.
    const std::vector<Case> cases{
        {R"("Test.Procedure.ProcA")", "Test.Procedure.ProcB", {"Entrance procedure is invalid."}},
        {R"("Test.Procedure.ProcA", "Test.Procedure.Misspelt")",
         "Test.Procedure.ProcA",
         {"Can not find procedure type 'Test.Procedure.Misspelt'.", "Failed to create procedures."}},
        {"", "Test.Procedure.ProcA", {"Failed to create procedures."}},
        {R"("Test.Procedure.ProcA", "Test.Procedure.NotAProcedure")",
         "Test.Procedure.ProcA",
         {"Can not create procedure instance 'Test.Procedure.NotAProcedure'.", "Failed to create procedures."}},
        {R"("Test.Procedure.ProcA", "Test.Procedure.ProcB", "Test.Procedure.ProcA")",
         "Test.Procedure.ProcA",
         {"Procedure type 'Test.Procedure.ProcA' is configured more than once.", "Failed to create procedures."}},
    };
    for (const Case& c : cases) {
        // One player serves all the cases, so lines left from the case before would otherwise be
        // counted in this one.
        logHelper->lines.clear();
        g_Trace.clear();
        engineLog.Clear();
        ProcedureManager* pm = Launch(c.names, c.entrance);
        player->RunFrame(0.1);
        // An entrance is entered at the end of the first frame; the second frame would reveal a
        // machine that had started in spite of the error.
        player->RunFrame(0.1);
        EXPECT_EQ(FrameworkLog(), c.log) << c.names;
        EXPECT_TRUE(g_Trace.empty()) << c.names;  // nothing was initialised
        // The failure must be handled by the manager and logged, not escape from it as an
        // exception that the engine records.
        EXPECT_EQ(engineLog.Count(Engine::LogType::Exception), 0u) << c.names;
        EXPECT_FALSE(FrameworkManagerManager::GetManager<FsmManager>()->HasFsm("Procedure"));
        EXPECT_EQ(MessageOf([&] { pm->CurrentProcedure(); }), "You must initialize procedure first.");
    }
}

TEST_F(ProcedureManagerTest, WithoutFsmManagerNothingStarts) {
    // This scene has no driver either, so the message has to come from the procedure manager's own
    // start and not from an update of the registry.
    dir.Write("scenes/Alone.scene.json", R"({"objects": [{"name": "Framework", "components": [
        {"type": "ZK.FW.ProcedureManager", "fields": {"m_AvailableProcedureTypeNames": ["Test.Procedure.ProcA"],
         "m_EntranceProcedureTypeName": "Test.Procedure.ProcA"}}]}]})");
    Engine::SceneManager::LoadScene("Alone");
    player->RunFrame(0.1);
    EXPECT_EQ(FrameworkLog(), std::vector<std::string>{"FsmManager is invalid."});
    EXPECT_TRUE(g_Trace.empty());
}

TEST_F(ProcedureManagerTest, AfterGameCodeDestroysTheFsmTheManagerNeverTouchesItAgain) {
    ProcedureManager* pm = Launch(R"("Test.Procedure.ProcA", "Test.Procedure.ProcB")", "Test.Procedure.ProcA");
    ASSERT_NE(pm, nullptr);
    player->RunFrame(0.5);
    ASSERT_EQ(pm->CurrentProcedure(), pm->GetProcedure<ProcA>());
    auto* fsmManager = FrameworkManagerManager::GetManager<FsmManager>();
    ASSERT_TRUE(fsmManager->DestroyFsm("Procedure"));
    const std::string expected = "You must initialize procedure first.";
    // Destroyed, not yet freed: the manager already refuses.
    EXPECT_EQ(MessageOf([&] { pm->CurrentProcedure(); }), expected);
    player->RunFrame(0.1);  // the FsmManager frees the machine here
    player->RunFrame(0.1);
    // The machine's memory is gone by now, so a manager that still used its old pointer would read
    // freed memory. The calls from here on check that each of these methods refuses before
    // touching it.
    EXPECT_EQ(MessageOf([&] { pm->CurrentProcedure(); }), expected);
    EXPECT_EQ(MessageOf([&] { pm->CurrentProcedureTime(); }), expected);
    EXPECT_EQ(MessageOf([&] { pm->StartProcedure<ProcB>(); }), expected);
    EXPECT_EQ(MessageOf([&] { pm->HasProcedure<ProcB>(); }), expected);
    EXPECT_EQ(MessageOf([&] { pm->GetProcedure<ProcB>(); }), expected);
    // A new machine of the same name, made by game code, is not the manager's.
    fsmManager->CreateFsm<IProcedureManager>(pm, "Procedure", std::make_unique<ProcC>());
    // The name matches and the manager is even the owner, yet it must not adopt this machine, so
    // finding it again by name would be wrong.
    EXPECT_EQ(MessageOf([&] { pm->CurrentProcedure(); }), expected);
    // Counted after the new machine has initialised ProcC. If Shutdown destroyed that machine,
    // "C.Destroy" would be added and the size would differ.
    size_t traced = g_Trace.size();
    pm->Shutdown();  // leaves the game's machine alone
    EXPECT_EQ(g_Trace.size(), traced);
    EXPECT_TRUE(fsmManager->HasFsm("Procedure"));
    EXPECT_EQ(MessageOf([&] { pm->CurrentProcedure(); }), expected);
}
