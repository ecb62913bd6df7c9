#pragma once
#include "BuiltinAOT/Framework/Scene/SceneEventArgs.h"

namespace ZK::FW {

// Also carries how long the load took (seconds); 0 when new or cleared.
class LoadSceneSuccessEventArgs final : public SceneEventArgs<LoadSceneSuccessEventArgs> {
public:
    static LoadSceneSuccessEventArgs* Create(std::string sceneName, float duration, std::any userData) {
        auto* e = SceneEventArgs::Create(std::move(sceneName), std::move(userData));
        e->m_Duration = duration;
        return e;
    }
    void Clear() override {
        SceneEventArgs::Clear();
        m_Duration = 0;
    }
    float Duration() const { return m_Duration; }
    void SetDuration(float value) { m_Duration = value; }

private:
    float m_Duration = 0;
};

}  // namespace ZK::FW
