#pragma once
// The base of the SDK event arguments that can travel on the framework's event manager: `T` is the event class
// itself. EventId is distinct for every class and the same for every instance of one class; Create takes an
// instance from the reference pool (the event manager gives it back after dispatch).
//
// No code of the launcher fires them; they are there for the game code. Main thread, like the event manager.
#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"

namespace ZK::Game {

template <class T>
class ZkSDKEvent : public ZK::FW::GameEventArgs {
public:
    static int EventId() { return ZK::FW::EventIdOf<T>(); }
    static T* Create() { return ZK::FW::ReferencePool::Acquire<T>(); }
    int Id() const override { return EventId(); }
    void Clear() override {}
};

}  // namespace ZK::Game
