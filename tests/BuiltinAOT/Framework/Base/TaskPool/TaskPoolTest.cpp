// The task pool: priority order, agent hand-out, collection and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/TaskPool/TaskPool.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"

using namespace ZK::FW;

namespace {

class DownloadTask final : public TaskBase {
public:
    static DownloadTask* Create(int32_t serialId, int32_t priority) {
        // The pool may hand out an object that served before, so Initialize has to set the serial
        // id and priority on each acquisition.
        auto* task = ReferencePool::Acquire<DownloadTask>();
        task->Initialize(serialId, priority);
        return task;
    }
    std::optional<std::string> Description() const override { return "task " + std::to_string(SerialId()); }
};

// An agent that answers Start from a script and records every call.
class ScriptedAgent final : public ITaskAgent<DownloadTask> {
public:
    // The call list is borrowed, not owned, and must outlive the agent. Agents that share one list
    // show their calls in the order in which they happened across agents.
    explicit ScriptedAgent(std::string name, std::vector<std::string>* calls) : m_Name(std::move(name)), m_Calls(calls) {}

    DownloadTask* Task() const override { return m_Task; }
    void Initialize() override { Record("init"); }
    void Update(float, float) override {
        Record("update " + std::to_string(m_Task->SerialId()));
        // Only marks the task as done. The agent keeps it until the pool calls Reset, which is
        // what makes the Done state visible between two updates.
        if (finishOnUpdate) m_Task->SetDone(true);
    }
    void Shutdown() override { Record("shutdown"); }
    StartTaskStatus Start(DownloadTask* task) override {
        Record("start " + std::to_string(task->SerialId()));
        // Stored before the answer is chosen, so even a refused or finished task stays in m_Task
        // until Reset clears it.
        m_Task = task;
        // Used once the script has run out: an agent without scripted answers accepts each task
        // and keeps working on it.
        StartTaskStatus answer = StartTaskStatus::CanResume;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        return answer;
    }
    void Reset() override {
        Record("reset");
        m_Task = nullptr;
    }

    std::vector<StartTaskStatus> answers;
    bool finishOnUpdate = false;

private:
    void Record(const std::string& what) { m_Calls->push_back(m_Name + " " + what); }
    std::string m_Name;
    std::vector<std::string>* m_Calls;
    DownloadTask* m_Task = nullptr;
};

class TaskPoolTest : public ZKTest::FrameworkTest {
protected:
    // Adds the agent to the pool and also returns it, so that a test can script its answers
    // afterwards. The order of these calls matters, because the pool prefers the agent that was
    // added last.
    std::shared_ptr<ScriptedAgent> Agent(const std::string& name) {
        auto agent = std::make_shared<ScriptedAgent>(name, &calls);
        pool.AddAgent(agent);
        return agent;
    }
    // Serial ids in the order the pool reports them, which puts tasks being worked on before
    // waiting ones.
    std::vector<int32_t> Ids() const {
        std::vector<int32_t> ids;
        for (const TaskInfo& info : pool.GetAllTaskInfos()) ids.push_back(info.SerialId());
        return ids;
    }

    // Declared before the pool and so destroyed after it, because the agents held by the pool keep
    // a pointer to this list.
    std::vector<std::string> calls;
    TaskPool<DownloadTask> pool;
};

}  // namespace

TEST_F(TaskPoolTest, WaitingTasksStandInPriorityOrderThenOrderOfAddition) {
    pool.AddTask(DownloadTask::Create(1, 1));
    pool.AddTask(DownloadTask::Create(2, 5));
    pool.AddTask(DownloadTask::Create(3, 5));
    pool.AddTask(DownloadTask::Create(4, 3));
    // Tasks 2 and 3 share priority 5 and keep their order of addition, then comes 4 with priority
    // 3 and last 1 with priority 1.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3, 4, 1}));
    EXPECT_EQ(pool.GetAllTaskInfos()[0].Description(), "task 2");
    EXPECT_EQ(pool.GetAllTaskInfos()[0].Status(), TaskStatus::Todo);

    pool.Update(0, 0);  // no agent: nothing starts
    EXPECT_EQ(pool.WaitingTaskCount(), 4);
    EXPECT_THROW(pool.AddAgent(nullptr), std::runtime_error);
}

TEST_F(TaskPoolTest, ANullTaskIsRefusedAndThePoolStaysAsItWas) {
    EXPECT_THROW(pool.AddTask(nullptr), std::invalid_argument);  // empty list
    pool.AddTask(DownloadTask::Create(1, 1));
    try {
        pool.AddTask(nullptr);  // non-empty list: the old code read the null task's priority here
        FAIL() << "AddTask(nullptr) was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Task is invalid.");
    }
    // The refused null left no entry behind and did not disturb the task already waiting.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1}));
}

TEST_F(TaskPoolTest, AgentThatMustWaitIsOfferedTheNextTaskInTheSameUpdate) {
    auto agent = Agent("A");
    // The first offer, task 1 with priority 9, is put off; the second offer, task 2, is accepted.
    agent->answers = {StartTaskStatus::HasToWait, StartTaskStatus::CanResume};
    pool.AddTask(DownloadTask::Create(1, 9));
    pool.AddTask(DownloadTask::Create(2, 1));
    // Drops what was recorded while the agent was being added, so that only the calls made by
    // Update are compared.
    calls.clear();
    pool.Update(0, 0);
    // The reset between the two starts matters: the agent has to let go of task 1 before it is
    // given task 2.
    EXPECT_EQ(calls, (std::vector<std::string>{"A start 1", "A reset", "A start 2"}));
    EXPECT_EQ(pool.WorkingAgentCount(), 1);
    EXPECT_EQ(pool.WaitingTaskCount(), 1);  // task 1 waits where it was
    // Task 2 is listed first despite its lower priority because it is the one being worked on.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 1}));
}

TEST_F(TaskPoolTest, TheMostRecentlyFreedAgentIsTakenFirstAndDoneTasksAreCollectedNextUpdate) {
    Agent("A");
    auto b = Agent("B");
    b->finishOnUpdate = true;
    pool.AddTask(DownloadTask::Create(1, 0));
    calls.clear();
    pool.Update(0, 0);
    // There is no "B update 1" here: a task started in one Update gets its first agent update in
    // the next one.
    EXPECT_EQ(calls, std::vector<std::string>{"B start 1"});

    pool.Update(0.1f, 0.1f);  // B finishes during its own update ...
    auto infos = pool.GetAllTaskInfos();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].Status(), TaskStatus::Done);  // ... and is reported Done until collected

    pool.SetPaused(true);
    // Pausing stops collection too, so the finished task still occupies its agent.
    pool.Update(0, 0);
    EXPECT_EQ(pool.WorkingAgentCount(), 1);
    pool.SetPaused(false);
    calls.clear();
    pool.AddTask(DownloadTask::Create(2, 0));
    pool.Update(0, 0);  // B is collected and freed, and serves task 2 in the same update
    // No update of B is recorded, since a task already marked Done is collected instead of
    // updated. B was freed last, so it is chosen again ahead of A.
    EXPECT_EQ(calls, (std::vector<std::string>{"B reset", "B start 2"}));
    EXPECT_EQ(pool.FreeAgentCount(), 1);
}

TEST_F(TaskPoolTest, FinishedAndFailedStartsDropTheTask) {
    auto agent = Agent("A");
    // The single agent handles both tasks in one Update: task 1 finishes inside Start, then task 2
    // fails inside Start. Either answer drops the task and frees the agent for the next one.
    agent->answers = {StartTaskStatus::Done, StartTaskStatus::UnknownError};
    pool.AddTask(DownloadTask::Create(1, 0));
    pool.AddTask(DownloadTask::Create(2, 0));
    pool.Update(0, 0);
    EXPECT_EQ(pool.WaitingTaskCount(), 0);
    EXPECT_EQ(pool.WorkingAgentCount(), 0);
    EXPECT_EQ(pool.FreeAgentCount(), 1);
}

TEST_F(TaskPoolTest, RemovingAndShuttingDownResetAgentsAndReleaseTasks) {
    Agent("A");
    Agent("B");
    pool.AddTask(DownloadTask::Create(1, 0));
    pool.AddTask(DownloadTask::Create(2, 0));
    pool.AddTask(DownloadTask::Create(3, 0));
    // The agent added last goes first, so B takes task 1, A takes task 2 and task 3 is left
    // waiting.
    pool.Update(0, 0);
    EXPECT_EQ(pool.WorkingAgentCount(), 2);

    calls.clear();
    EXPECT_TRUE(pool.RemoveTask(1));  // working: its agent is reset and freed at once
    EXPECT_EQ(calls, std::vector<std::string>{"B reset"});
    EXPECT_EQ(pool.FreeAgentCount(), 1);
    EXPECT_TRUE(pool.RemoveTask(3));  // waiting
    // A second removal finds nothing and reports false rather than throwing.
    EXPECT_FALSE(pool.RemoveTask(3));

    calls.clear();
    pool.Shutdown();
    // Only A still holds a task, so only A is reset. Both agents are then shut down, A first
    // because it was freed after B.
    EXPECT_EQ(calls, (std::vector<std::string>{"A reset", "A shutdown", "B shutdown"}));
    EXPECT_EQ(pool.TotalAgentCount(), 0);
    EXPECT_TRUE(pool.GetAllTaskInfos().empty());
}
