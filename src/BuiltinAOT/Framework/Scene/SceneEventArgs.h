#pragma once
// Base of the scene manager's event arguments, fired through the event manager (pooled: Create takes an
// instance from the reference pool; the event manager gives it back after dispatch). A new or cleared
// instance has an empty SceneName and no UserData. Each event class derives from it once:
//   class LoadSceneFailureEventArgs final : public SceneEventArgs<LoadSceneFailureEventArgs> {};
#include <any>
#include <string>

#include "BuiltinAOT/Framework/Event/GameEventArgs.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"

namespace ZK::FW {

template <class Derived>
class SceneEventArgs : public GameEventArgs {
public:
    inline static const int EventId = EventIdOf<Derived>();
    int Id() const override { return EventId; }

    static Derived* Create(std::string sceneName, std::any userData) {
        auto* e = ReferencePool::Acquire<Derived>();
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
