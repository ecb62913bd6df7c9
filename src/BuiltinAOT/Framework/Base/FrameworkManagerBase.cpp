/*
 * Ties a scene component's lifetime to the manager registry.
 */
#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"

namespace ZK::FW {

// Unregister can run twice for one manager: in OnObjectDestroy, then here.
FrameworkManagerBase::~FrameworkManagerBase() { FrameworkManagerManager::Unregister(this); }

void FrameworkManagerBase::Awake() { FrameworkManagerManager::RegisterManager(this); }

void FrameworkManagerBase::OnObjectDestroy() {
    Engine::ScriptComponent::OnObjectDestroy();
    FrameworkManagerManager::Unregister(this);
}

}  // namespace ZK::FW
