// The FSM manager: names, creation and destruction, and the per-frame update over a snapshot.
#include <gtest/gtest.h>

#include <functional>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"

using namespace ZK::FW;

namespace {

// Each machine has a single Step state that writes its hooks to a shared trace, and the tests read
// from that trace which machines the manager ran and in what order. Machines are made through the
// manager, which owns them and finds them by name, by owner type or by pointer. The onUpdate
// callback lets a test create or destroy machines in the middle of OnUpdate, where the manager
// must neither run a removed machine nor start a new one before the next frame.
std::vector<std::string> g_Trace;

struct Owner {};
using OwnerFsm = Fsm<Owner>;

class Step : public FsmState<Owner> {
public:
    std::function<void(OwnerFsm*)> onUpdate;
    void OnInit(OwnerFsm*) override { g_Trace.push_back("init"); }
    // The trace is written on both sides of the callback, and the second entry reads the machine's
    // name again, so a machine must stay alive until its own update has returned.
    void OnUpdate(OwnerFsm* fsm, float, float) override {
        g_Trace.push_back(fsm->Name() + " update");
        if (onUpdate) onUpdate(fsm);
        g_Trace.push_back(fsm->Name() + " after");
    }
    void OnDestroy(OwnerFsm* fsm) override {
        g_Trace.push_back(fsm->Name() + " destroy");
        FsmState::OnDestroy(fsm);
    }
};

class FsmManagerTest : public ZKTest::PlayerTest {
protected:
    // The player from the base fixture has to exist before the component is created. The name
    // registered for Owner is the one a machine created with an empty name receives.
    void SetUp() override {
        PlayerTest::SetUp();
        g_Trace.clear();
        Engine::RegisterType<Owner>("Test.FsmManager.Owner");
        manager = Engine::SceneObject::Create("Framework")->AddComponent<FsmManager>();
    }
    // Starts the machine as well, because the manager's update reaches a state only through a
    // started machine. It also adds "init" to the trace.
    OwnerFsm* Make(const std::string& name) {
        OwnerFsm* fsm = manager->CreateFsm<Owner>(&owner, name, std::make_unique<Step>());
        fsm->Start<Step>();
        return fsm;
    }
    FsmManager* manager = nullptr;
    Owner owner;
};

}  // namespace

TEST_F(FsmManagerTest, NamesAndTheOwnerTypeKey) {
    EXPECT_EQ(FrameworkManagerManager::GetManager<FsmManager>(), manager);
    EXPECT_EQ(manager->Priority(), 60);
    OwnerFsm* byType = manager->CreateFsm<Owner>(&owner, "", std::make_unique<Step>());
    EXPECT_EQ(byType->Name(), "Test.FsmManager.Owner");
    EXPECT_EQ(byType->OwnerType(), Engine::TypeOf<Owner>());
    EXPECT_TRUE(manager->HasFsm<Owner>());
    EXPECT_TRUE(manager->HasFsm(Engine::TypeOf<Owner>()));
    manager->CreateFsm<Owner>(&owner, "second", std::make_unique<Step>());
    EXPECT_EQ(manager->Count(), 2);
    auto all = manager->GetAllFsms();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->Name(), "Test.FsmManager.Owner");
    EXPECT_EQ(all[1]->Name(), "second");
    // Lookup by owner type finds only the machine that carries the type's name, so HasFsm<Owner>()
    // turns false although "second" has the same owner type.
    EXPECT_TRUE(manager->DestroyFsm<Owner>());
    EXPECT_FALSE(manager->HasFsm<Owner>());
    EXPECT_FALSE(manager->DestroyFsm("unknown"));
    EXPECT_FALSE(manager->DestroyFsm(static_cast<IFsm*>(nullptr)));
}

TEST_F(FsmManagerTest, NameInUseIsRefusedBeforeAnyStateIsInitialised) {
    OwnerFsm* first = manager->CreateFsm<Owner>(&owner, "Procedure", std::make_unique<Step>());
    g_Trace.clear();
    EXPECT_THROW(manager->CreateFsm<Owner>(&owner, "Procedure", std::make_unique<Step>()), std::invalid_argument);
    EXPECT_TRUE(g_Trace.empty());  // the refused machine's states never ran OnInit
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error, "要创建的状态机已存在"));
    EXPECT_EQ(manager->Count(), 1);
    EXPECT_EQ(manager->GetAllFsms()[0], first);
}

TEST_F(FsmManagerTest, UpdateSkipsMachinesDestroyedDuringTheFrame) {
    OwnerFsm* a = Make("a");
    Make("b");
    Make("c");
    bool once = true;
    a->GetState<Step>()->onUpdate = [&](OwnerFsm*) {
        // Acts in the first frame only; in the second, creating "d" again would throw because the
        // name is in use.
        if (!std::exchange(once, false)) return;
        manager->DestroyFsm("b");
        Make("d");
    };
    g_Trace.clear();
    // b is destroyed at once, inside a's update, and skipped when its turn comes. d is created and
    // started in this frame but gets its first update in the next one.
    manager->OnUpdate(0.1f, 0.1f);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"a update", "b destroy", "init", "a after", "c update", "c after"}));
    g_Trace.clear();
    manager->OnUpdate(0.1f, 0.1f);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"a update", "a after", "c update", "c after", "d update", "d after"}));
}

TEST_F(FsmManagerTest, MachineDestroyingItselfFromItsOwnUpdateIsSafe) {
    OwnerFsm* self = Make("self");
    // "self after" as the last entry shows that the rest of OnUpdate still ran on a valid machine,
    // though the manager no longer counts it.
    self->GetState<Step>()->onUpdate = [&](OwnerFsm* fsm) { manager->DestroyFsm(fsm); };
    manager->OnUpdate(0.1f, 0.1f);
    EXPECT_EQ(g_Trace.back(), "self after");
    EXPECT_EQ(manager->Count(), 0);
    // A further frame must not touch the machine that is gone.
    manager->OnUpdate(0.1f, 0.1f);

    Make("x");
    Make("y");
    g_Trace.clear();
    manager->Shutdown();
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"x destroy", "y destroy"}));
    EXPECT_EQ(manager->Count(), 0);
}
