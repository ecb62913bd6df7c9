/*
 * Turns the editor-set choice into the pool's one process-wide flag: Start maps the enum to a bool
 * and passes it to SetEnableStrictCheck, which stores it in ReferencePool. The component keeps no
 * copy of the outcome, so EnableStrictCheck also reports changes made directly on the pool.
 */
#include "BuiltinAOT/Framework/ReferencePool/ReferencePoolComponent.h"

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "Engine/Application.h"

namespace ZK::FW {

void ReferencePoolComponent::DeclareFields(Engine::Fields& fields) { fields.Field("m_EnableStrictCheck", m_EnableStrictCheck); }

void ReferencePoolComponent::Start() {
    switch (m_EnableStrictCheck) {
        case ReferenceStrictCheckType::AlwaysEnable:
            SetEnableStrictCheck(true);
            break;
        case ReferenceStrictCheckType::OnlyEnableWhenDevelopment:
            SetEnableStrictCheck(Engine::Application::IsDebugBuild());
            break;
        case ReferenceStrictCheckType::OnlyEnableInEditor:
            SetEnableStrictCheck(Engine::Application::IsEditor());
            break;
        // AlwaysDisable lands here, as would a number outside the enum, such as 7. The flag is
        // written even for off, because it may still be on from earlier.
        default:
            SetEnableStrictCheck(false);
            break;
    }
}

bool ReferencePoolComponent::EnableStrictCheck() const { return ReferencePool::EnableStrictCheck(); }

void ReferencePoolComponent::SetEnableStrictCheck(bool value) {
    ReferencePool::SetEnableStrictCheck(value);
    if (value) Log::Info("Strict checking is enabled for the Reference Pool. It will drastically affect the performance.");
}

}  // namespace ZK::FW
