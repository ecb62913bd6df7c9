#pragma once
// The device's back key went down: fired (queued) by Main once per key press and dispatched at the next frame's
// event-manager update. Only the hot-update code subscribes to it. Pooled through the reference pool.
#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"

namespace ZK::Game {

class BackBtnGameAppEventArgs final : public ZK::FW::GameEventArgs {
public:
    inline static const int EventId = ZK::FW::EventIdOf<BackBtnGameAppEventArgs>();
    int Id() const override { return EventId; }
    void Clear() override {}

    static BackBtnGameAppEventArgs* Create() { return ZK::FW::ReferencePool::Acquire<BackBtnGameAppEventArgs>(); }
};

}  // namespace ZK::Game
