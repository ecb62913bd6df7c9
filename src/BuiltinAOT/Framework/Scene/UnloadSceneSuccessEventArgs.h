#pragma once
// Event arguments of the scene manager, fired through the event manager (pooled: Create takes an instance from
// the reference pool; the event manager gives it back after dispatch). A new or cleared instance has an empty
// SceneName and no UserData.
#include <any>
#include <string>

#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"

namespace ZK::FW {

class UnloadSceneSuccessEventArgs final : public GameEventArgs {
public:
    inline static const int EventId = EventIdOf<UnloadSceneSuccessEventArgs>();
    int Id() const override { return EventId; }

    static UnloadSceneSuccessEventArgs* Create(std::string sceneName, std::any userData) {
        auto* e = ReferencePool::Acquire<UnloadSceneSuccessEventArgs>();
        e->m_SceneName = std::move(sceneName);
        e->m_UserData = std::move(userData);
        return e;
    }
    void Clear() override {
        m_SceneName.clear();
        m_UserData.reset();
    }

    const std::string& SceneName() const { return m_SceneName; }
    void SetSceneName(std::string value) { m_SceneName = std::move(value); }
    const std::any& UserData() const { return m_UserData; }
    void SetUserData(std::any value) { m_UserData = std::move(value); }

private:
    std::string m_SceneName;
    std::any m_UserData;
};

}  // namespace ZK::FW
