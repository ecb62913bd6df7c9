#pragma once
// A state of an Fsm<T>, T being the owner's type. The machine holds one instance per state class and calls the
// hooks: OnInit once while the machine is built (in the order of the given states), OnEnter when the state
// becomes current, OnUpdate once a frame while it is current, OnLeave when it stops being current (isShutdown
// true when the machine shuts down), OnDestroy once when the machine shuts down. Derived states call the base
// hook from their own.
//
// Main thread only. Failed checks write a fixed message to the engine's log and change nothing.
#include <any>
#include <unordered_map>
#include <vector>

#include "Engine/Delegate.h"
#include "Engine/Type.h"

namespace ZK::FW {

template <class T>
class Fsm;

// An FSM event handler: (machine, sender, user data).
template <class T>
using FsmEventHandler = Engine::Delegate<void(Fsm<T>* fsm, Engine::Typed* sender, const std::any& userData)>;

template <class T>
class FsmState : public Engine::Typed {
public:
    FsmState() = default;
    FsmState(const FsmState&) = delete;
    FsmState& operator=(const FsmState&) = delete;
    ~FsmState() override = default;

    virtual void OnInit(Fsm<T>* fsm) { (void)fsm; }
    virtual void OnEnter(Fsm<T>* fsm) { (void)fsm; }
    virtual void OnUpdate(Fsm<T>* fsm, float elapseSeconds, float realElapseSeconds) {
        (void)fsm;
        (void)elapseSeconds;
        (void)realElapseSeconds;
    }
    virtual void OnLeave(Fsm<T>* fsm, bool isShutdown) {
        (void)fsm;
        (void)isShutdown;
    }
    // The base hook drops the state's FSM event handlers.
    virtual void OnDestroy(Fsm<T>* fsm) {
        (void)fsm;
        m_EventHandlers.clear();
    }

    // Logs "Change State: {0}" through the framework log, then changes the machine to TState.
    template <class TState>
    void ChangeState(Fsm<T>* fsm);
    void ChangeState(Fsm<T>* fsm, const Engine::Type* stateType);

    // Appends the handler to the id's list (the same handler may be added more than once).
    void SubscribeEvent(int eventId, const FsmEventHandler<T>& handler);
    // Removes the last equal handler of the id's list.
    void UnsubscribeEvent(int eventId, const FsmEventHandler<T>& handler);
    // Calls every handler of the id, in list order.
    void OnEvent(Fsm<T>* fsm, Engine::Typed* sender, int eventId, const std::any& userData);

private:
    std::unordered_map<int, std::vector<FsmEventHandler<T>>> m_EventHandlers;
};

}  // namespace ZK::FW

#include "BuiltinAOT/Framework/Fsm/Fsm.h"
