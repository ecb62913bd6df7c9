#pragma once
// A scene component that sets the reference pool's strict check when the player starts it (before its first
// frame), from its editor-set field "m_EnableStrictCheck".
#include "BuiltinAOT/Framework/ReferencePool/ReferenceStrictCheckType.h"
#include "Engine/Component.h"

namespace ZK::FW {

class ReferencePoolComponent : public Engine::ScriptComponent {
public:
    void DeclareFields(Engine::Fields& fields) override;
    void Start() override;

    bool EnableStrictCheck() const;
    // Turning it on writes an info line through the framework log.
    void SetEnableStrictCheck(bool value);

private:
    ReferenceStrictCheckType m_EnableStrictCheck = ReferenceStrictCheckType::AlwaysEnable;
};

}  // namespace ZK::FW
