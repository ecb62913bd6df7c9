#pragma once
// A named finite state machine that belongs to an owner of type T, holds exactly one instance of each of its
// state classes (owned by the machine), runs one of them at a time and keeps named data shared by its states.
// States are keyed by their C++ class (the untyped operations take the class's registered Engine::Type); the
// name of a state is the full class name ("ZK.Game.ProcedureLaunch"; see TypeName). Looking a state up or
// changing state allocates nothing.
//
// FSM data is a table from name to std::any: any plain value (texts, numbers, booleans, pointers or shared
// pointers to objects), or an empty std::any for "none". Values keep their exact C++ type: GetData<float>
// of a stored double fails with std::bad_any_cast, as unboxing to another type would. A text literal given to
// SetData is stored as std::string.
//
// Main thread only. Failed checks write a fixed message to the engine's log (errors at error severity, the
// rest as info lines) and change nothing.
#include <any>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Base/TypeName.h"
#include "BuiltinAOT/Framework/Fsm/FsmState.h"
#include "BuiltinAOT/Framework/Fsm/IFsm.h"
#include "Engine/Log.h"

namespace ZK::FW {

template <class T>
class Fsm final : public IFsm {
public:
    using StateList = std::vector<std::unique_ptr<FsmState<T>>>;

    // Builds the machine and runs every state's OnInit, in order. A missing state or a second state of one class
    // is an error line and then std::invalid_argument.
    Fsm(std::string name, T* owner, StateList states) : m_Name(std::move(name)), m_Owner(owner) {
        if (!owner) Engine::Debug::LogError("状态机持有者为空");
        if (states.empty()) Engine::Debug::LogError("状态机没有状态");
        for (auto& state : states) {
            if (!state) {
                Engine::Debug::LogError("要添加进状态机的状态为空");
                throw std::invalid_argument("FSM state is invalid.");
            }
            std::type_index key(typeid(*state));
            if (FindState(key)) {
                std::string name = TypeName::FullNameOf(key);
                Engine::Debug::LogError("要添加进状态机的状态已存在：" + name);
                throw std::invalid_argument("An item with the same key has already been added. Key: " + name);
            }
            FsmState<T>* raw = state.get();
            m_States.emplace_back(key, std::move(state));
            raw->OnInit(this);
        }
    }
    Fsm(const Fsm&) = delete;
    Fsm& operator=(const Fsm&) = delete;

    const std::string& Name() const override { return m_Name; }
    T* Owner() const { return m_Owner; }
    const Engine::Type* OwnerType() const override { return Engine::TryTypeOf<T>(); }
    bool IsDestroyed() const override { return m_IsDestroyed; }
    bool IsRunning() const override { return m_CurrentState != nullptr; }
    FsmState<T>* CurrentState() const { return m_CurrentState; }
    std::optional<std::string> CurrentStateName() const override {
        if (!m_CurrentState) return std::nullopt;
        return TypeName::FullNameOf(typeid(*m_CurrentState));
    }
    float CurrentStateTime() const override { return m_CurrentStateTime; }
    int FsmStateCount() const { return static_cast<int>(m_States.size()); }

    // ---- states -------------------------------------------------------------------------------------------

    void Start(const Engine::Type* stateType) {
        if (IsRunning()) {
            Engine::Debug::LogError("当前状态机已开始，无法再次开始");
            return;
        }
        if (!stateType) {
            Engine::Debug::LogError("要开始的状态为空，无法开始");
            return;
        }
        EnterFirst(GetState(stateType));
    }
    template <class TState>
    void Start() {
        if (IsRunning()) {
            Engine::Debug::LogError("当前状态机已开始，无法再次开始");
            return;
        }
        EnterFirst(GetState<TState>());
    }

    void ChangeState(const Engine::Type* stateType) {
        if (!IsRunning()) {
            Engine::Debug::LogError("当前状态机状态为空，无法切换状态");
            return;
        }
        FsmState<T>* state = GetState(stateType);
        if (!state) {
            Engine::Debug::Log("获取到的状态为空，无法切换：" + (stateType ? stateType->FullName() : std::string()));
            return;
        }
        Change(state);
    }
    template <class TState>
    void ChangeState() {
        if (!IsRunning()) {
            Engine::Debug::LogError("当前状态机状态为空，无法切换状态");
            return;
        }
        FsmState<T>* state = GetState<TState>();
        if (!state) {
            Engine::Debug::Log("获取到的状态为空，无法切换：" + TypeName::FullNameOf(typeid(TState)));
            return;
        }
        Change(state);
    }

    FsmState<T>* GetState(const Engine::Type* stateType) const {
        if (!stateType) {
            Engine::Debug::LogError("要获取的状态为空");
            return nullptr;
        }
        const Engine::Type* stateBase = Engine::TryTypeOf<FsmState<T>>();
        if (stateBase && !stateBase->IsAssignableFrom(stateType))
            Engine::Debug::LogError("要获取的状态" + stateType->FullName() + "没有直接或间接的实现" +
                                    TypeName::FullNameOf(typeid(FsmState<T>)));
        return FindState(stateType->TypeIndex());
    }
    template <class TState>
    TState* GetState() const {
        static_assert(std::is_base_of_v<FsmState<T>, TState>, "TState is a state of this machine's owner type");
        return static_cast<TState*>(FindState(typeid(TState)));
    }
    bool HasState(const Engine::Type* stateType) const { return stateType && FindState(stateType->TypeIndex()); }
    template <class TState>
    bool HasState() const {
        return FindState(typeid(TState)) != nullptr;
    }

    void Update(float elapseSeconds, float realElapseSeconds) override {
        if (!m_CurrentState) return;
        m_CurrentStateTime += elapseSeconds;
        m_CurrentState->OnUpdate(this, elapseSeconds, realElapseSeconds);
    }

    // Leaves the current state (isShutdown true), destroys every state, drops the data. The state objects stay
    // alive until the machine itself is freed, so a hook that shut its own machine down returns safely.
    void Shutdown() override {
        if (m_CurrentState) {
            FsmState<T>* current = m_CurrentState;
            current->OnLeave(this, true);
            m_CurrentState = nullptr;
            m_CurrentStateTime = 0;
        }
        for (auto& entry : m_States) entry.second->OnDestroy(this);
        for (auto& entry : m_States) m_ShutDownStates.push_back(std::move(entry.second));
        m_States.clear();
        m_Datas.clear();
        m_IsDestroyed = true;
    }

    // Hands an FSM event to the current state's OnEvent.
    void FireEvent(Engine::Typed* sender, int eventId, const std::any& userData = {}) {
        if (!m_CurrentState) {
            Engine::Debug::Log("当前状态为空，无法抛出事件");
            return;
        }
        m_CurrentState->OnEvent(this, sender, eventId, userData);
    }

    // ---- data -------------------------------------------------------------------------------------------------

    bool HasData(const std::string& name) const {
        if (name.empty()) Engine::Debug::Log("要查询的状态机数据名字为空");
        return m_Datas.find(name) != m_Datas.end();
    }
    // The stored value; an empty std::any when missing.
    std::any GetData(const std::string& name) const {
        if (name.empty()) Engine::Debug::Log("要获取的状态机数据名字为空");
        auto it = m_Datas.find(name);
        return it == m_Datas.end() ? std::any() : it->second;
    }
    // The stored value as TData: TData{} when missing or none; a value of another type throws
    // std::bad_any_cast.
    template <class TData>
    TData GetData(const std::string& name) const {
        if (name.empty()) Engine::Debug::Log("要获取的状态机数据名字为空");
        auto it = m_Datas.find(name);
        if (it == m_Datas.end() || !it->second.has_value()) return TData{};
        return std::any_cast<TData>(it->second);
    }
    void SetData(const std::string& name, std::any value) {
        if (name.empty()) Engine::Debug::Log("要设置的状态机数据名字为空");
        m_Datas[name] = std::move(value);
    }
    void SetData(const std::string& name, const char* text) {
        SetData(name, text ? std::any(std::string(text)) : std::any());
    }
    bool RemoveData(const std::string& name) {
        if (name.empty()) Engine::Debug::Log("要移除的状态机数据名字为空");
        return m_Datas.erase(name) > 0;
    }

private:
    FsmState<T>* FindState(std::type_index key) const {
        for (auto& [k, state] : m_States)
            if (k == key) return state.get();
        return nullptr;
    }
    void EnterFirst(FsmState<T>* state) {
        if (!state) {
            Engine::Debug::Log("获取到的状态为空，无法开始");
            return;
        }
        m_CurrentStateTime = 0;
        m_CurrentState = state;
        state->OnEnter(this);
    }
    void Change(FsmState<T>* state) {
        m_CurrentState->OnLeave(this, false);
        m_CurrentStateTime = 0;
        m_CurrentState = state;
        state->OnEnter(this);
    }

    std::string m_Name;
    T* m_Owner;
    std::vector<std::pair<std::type_index, std::unique_ptr<FsmState<T>>>> m_States;  // in the order given
    std::unordered_map<std::string, std::any> m_Datas;
    std::vector<std::unique_ptr<FsmState<T>>> m_ShutDownStates;
    bool m_IsDestroyed = false;
    FsmState<T>* m_CurrentState = nullptr;
    float m_CurrentStateTime = 0;
};

// ---- FsmState<T> operations that need the machine ----------------------------------------------------------

namespace detail {
// "Change State: {0}" with the state's full class name, built in this thread's buffer: a warm state change
// logs without allocating.
inline void LogChangeState(std::type_index state) {
    thread_local std::string line;
    line.assign("Change State: ").append(TypeName::CachedFullNameOf(state));
    Log::Info(line);
}
}  // namespace detail

template <class T>
template <class TState>
void FsmState<T>::ChangeState(Fsm<T>* fsm) {
    static_assert(std::is_base_of_v<FsmState<T>, TState>, "TState is a state of this machine's owner type");
    if (Log::Passes(Log::ELogLevel::Info)) detail::LogChangeState(typeid(TState));
    if (!fsm) {
        Engine::Debug::LogError("需要切换状态的状态机为空，无法切换");
        return;
    }
    fsm->template ChangeState<TState>();
}

template <class T>
void FsmState<T>::ChangeState(Fsm<T>* fsm, const Engine::Type* stateType) {
    if (!fsm) {
        Engine::Debug::LogError("需要切换状态的状态机为空，无法切换");
        return;
    }
    if (!stateType) {
        Engine::Debug::LogError("需要切换到的状态为空，无法切换");
        return;
    }
    const Engine::Type* stateBase = Engine::TryTypeOf<FsmState<T>>();
    if (stateBase && !stateBase->IsAssignableFrom(stateType)) {
        Engine::Debug::LogError("要切换的状态没有直接或间接实现FsmState<T>，无法切换");
        return;
    }
    fsm->ChangeState(stateType);
}

template <class T>
void FsmState<T>::SubscribeEvent(int eventId, const FsmEventHandler<T>& handler) {
    if (!handler) {
        Engine::Debug::LogError("状态机事件处理方法为空，无法订阅状态机事件");
        return;
    }
    m_EventHandlers[eventId].push_back(handler);
}

template <class T>
void FsmState<T>::UnsubscribeEvent(int eventId, const FsmEventHandler<T>& handler) {
    if (!handler) {
        Engine::Debug::LogError("状态机事件处理方法为空，无法取消订阅状态机事件");
        return;
    }
    auto it = m_EventHandlers.find(eventId);
    if (it == m_EventHandlers.end()) return;
    auto& list = it->second;
    for (auto h = list.rbegin(); h != list.rend(); ++h) {
        if (*h == handler) {
            list.erase(std::next(h).base());
            return;
        }
    }
}

template <class T>
void FsmState<T>::OnEvent(Fsm<T>* fsm, Engine::Typed* sender, int eventId, const std::any& userData) {
    auto it = m_EventHandlers.find(eventId);
    if (it == m_EventHandlers.end() || it->second.empty()) return;
    // A handler may change the list; the call walks the list as it was.
    std::vector<FsmEventHandler<T>> handlers = it->second;
    for (auto& h : handlers) h(fsm, sender, userData);
}

}  // namespace ZK::FW
