#pragma once
// The hot-update code asks for a restart of the game app (GameAppHelper::RestartGameApp); CheckVersion tells
// whether the restart goes through the version check again. Pooled through the reference pool.
#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"

namespace ZK::Game {

class RestartHotfixGameAppEventArgs final : public ZK::FW::GameEventArgs {
public:
    inline static const int EventId = ZK::FW::EventIdOf<RestartHotfixGameAppEventArgs>();
    int Id() const override { return EventId; }
    void Clear() override { CheckVersion = false; }

    static RestartHotfixGameAppEventArgs* Create(bool checkVersion) {
        auto* e = ZK::FW::ReferencePool::Acquire<RestartHotfixGameAppEventArgs>();
        e->CheckVersion = checkVersion;
        return e;
    }

    bool CheckVersion = false;
};

}  // namespace ZK::Game
