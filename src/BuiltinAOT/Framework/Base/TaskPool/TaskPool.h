#pragma once
// A task pool runs tasks of class T (derived from TaskBase) through a fixed set of agents. Tasks wait in one
// list, highest priority first (equal priorities in the order they were added); each Update lets the working
// agents advance their tasks, frees the agents whose tasks are done, and hands waiting tasks to free agents
// (the agent freed most recently first).
//
// Ownership: the pool owns a task from AddTask until it drops it, and then releases it to the reference pool
// (tasks come from ReferencePool::Acquire<T>()). The agents are shared with the owner; the pool initialises,
// resets and shuts them down. Destroying the pool removes its tasks as RemoveAllTasks does.
//
// No lock: the owner calls everything, Update included, on one thread.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkLinkedList.h"
#include "BuiltinAOT/Framework/Base/TaskPool/ITaskAgent.h"
#include "BuiltinAOT/Framework/Base/TaskPool/TaskBase.h"
#include "BuiltinAOT/Framework/Base/TaskPool/TaskInfo.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"

namespace ZK::FW {

template <class T>
class TaskPool final {
    static_assert(std::is_base_of_v<TaskBase, T>, "tasks derive from TaskBase");

public:
    using Agent = std::shared_ptr<ITaskAgent<T>>;

    TaskPool() = default;
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    ~TaskPool() { RemoveAllTasks(); }

    // A paused pool's Update does nothing.
    bool Paused() const { return m_Paused; }
    void SetPaused(bool paused) { m_Paused = paused; }

    int32_t TotalAgentCount() const { return FreeAgentCount() + WorkingAgentCount(); }
    int32_t FreeAgentCount() const { return static_cast<int32_t>(m_FreeAgents.size()); }
    int32_t WorkingAgentCount() const { return m_WorkingAgents.Count(); }
    int32_t WaitingTaskCount() const { return m_WaitingTasks.Count(); }

    // Initialises the agent and adds it to the free agents; no agent throws "Task agent is invalid.".
    void AddAgent(Agent agent) {
        if (!agent) throw std::runtime_error("Task agent is invalid.");
        agent->Initialize();
        m_FreeAgents.push_back(std::move(agent));
    }

    // Inserts the task behind every waiting task of greater or equal priority. A null task throws
    // std::invalid_argument("Task is invalid.") and leaves the pool as it was.
    void AddTask(T* task) {
        if (!task) throw std::invalid_argument("Task is invalid.");
        auto* current = m_WaitingTasks.Last();
        while (current && task->Priority() > current->Value()->Priority()) current = current->Previous();
        if (current)
            m_WaitingTasks.AddAfter(current, task);
        else
            m_WaitingTasks.AddFirst(task);
    }

    // Removes the waiting task, or else the working task, with that serial id; false when there is none.
    bool RemoveTask(int32_t serialId) {
        for (auto* n = m_WaitingTasks.First(); n; n = n->Next()) {
            if (n->Value()->SerialId() != serialId) continue;
            T* task = n->Value();
            m_WaitingTasks.Remove(n);
            ReferencePool::Release(task);
            return true;
        }
        for (auto* n = m_WorkingAgents.First(); n; n = n->Next()) {
            T* task = n->Value()->Task();
            if (!task || task->SerialId() != serialId) continue;
            Agent agent = n->Value();
            m_WorkingAgents.Remove(n);
            agent->Reset();
            m_FreeAgents.push_back(std::move(agent));
            ReferencePool::Release(task);
            return true;
        }
        return false;
    }

    void RemoveAllTasks() {
        while (auto* n = m_WaitingTasks.First()) {
            T* task = n->Value();
            m_WaitingTasks.Remove(n);
            ReferencePool::Release(task);
        }
        while (auto* n = m_WorkingAgents.First()) {
            Agent agent = n->Value();
            m_WorkingAgents.Remove(n);
            T* task = agent->Task();
            agent->Reset();
            m_FreeAgents.push_back(std::move(agent));
            if (task) ReferencePool::Release(task);
        }
    }

    // Working tasks first (Done when their flag is set, else Doing), then the waiting ones (Todo).
    std::vector<TaskInfo> GetAllTaskInfos() const {
        std::vector<TaskInfo> infos;
        infos.reserve(static_cast<size_t>(WorkingAgentCount() + WaitingTaskCount()));
        for (const Agent& agent : m_WorkingAgents) {
            T* task = agent->Task();
            if (!task) continue;
            infos.emplace_back(task->SerialId(), task->Priority(), task->Done() ? TaskStatus::Done : TaskStatus::Doing,
                               task->Description());
        }
        for (T* task : m_WaitingTasks)
            infos.emplace_back(task->SerialId(), task->Priority(), TaskStatus::Todo, task->Description());
        return infos;
    }

    void Update(float elapseSeconds, float realElapseSeconds) {
        if (m_Paused) return;
        ProcessRunningTasks(elapseSeconds, realElapseSeconds);
        ProcessWaitingTasks();
    }

    // Removes every task, then shuts down the free agents, the most recently freed first.
    void Shutdown() {
        RemoveAllTasks();
        while (!m_FreeAgents.empty()) {
            Agent agent = std::move(m_FreeAgents.back());
            m_FreeAgents.pop_back();
            agent->Shutdown();
        }
    }

private:
    void ProcessRunningTasks(float elapseSeconds, float realElapseSeconds) {
        auto* current = m_WorkingAgents.First();
        while (current) {
            auto* next = current->Next();
            Agent& agent = current->Value();
            T* task = agent->Task();
            if (task && task->Done()) {
                Agent done = agent;
                m_WorkingAgents.Remove(current);
                done->Reset();
                m_FreeAgents.push_back(std::move(done));
                ReferencePool::Release(task);
            } else {
                agent->Update(elapseSeconds, realElapseSeconds);
            }
            current = next;
        }
    }

    void ProcessWaitingTasks() {
        auto* current = m_WaitingTasks.First();
        while (current && !m_FreeAgents.empty()) {
            Agent agent = std::move(m_FreeAgents.back());
            m_FreeAgents.pop_back();
            auto* working = m_WorkingAgents.AddLast(agent);
            T* task = current->Value();
            auto* next = current->Next();
            StartTaskStatus status = agent->Start(task);
            if (status == StartTaskStatus::CanResume) {
                m_WaitingTasks.Remove(current);
            } else {
                m_WorkingAgents.Remove(working);
                agent->Reset();
                m_FreeAgents.push_back(std::move(agent));
                if (status != StartTaskStatus::HasToWait) {  // Done and UnknownError drop the task
                    m_WaitingTasks.Remove(current);
                    ReferencePool::Release(task);
                }
            }
            current = next;
        }
    }

    std::vector<Agent> m_FreeAgents;  // a stack: the back is taken first
    FrameworkLinkedList<Agent> m_WorkingAgents;
    FrameworkLinkedList<T*> m_WaitingTasks;
    bool m_Paused = false;
};

}  // namespace ZK::FW
