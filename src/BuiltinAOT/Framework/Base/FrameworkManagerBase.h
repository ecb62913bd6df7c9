#pragma once
// Base of every framework manager: a scene component that registers itself with FrameworkManagerManager when
// the player creates it (Awake), is updated once a frame through the registry and can be shut down. A derived
// manager with set-up of its own overrides Awake and calls FrameworkManagerBase::Awake() first, so that it is
// already registered while its own set-up runs. A destroyed manager leaves the registry.
#include "Engine/Component.h"

namespace ZK::FW {

class FrameworkManagerBase : public Engine::ScriptComponent {
public:
    ~FrameworkManagerBase() override;

    // Update priority: higher is updated earlier. The base answers 0.
    virtual int Priority() const { return 0; }
    void Awake() override;
    // The per-frame work: `elapseSeconds` is the scaled frame time, `realElapseSeconds` the unscaled one.
    virtual void OnUpdate(float elapseSeconds, float realElapseSeconds) = 0;
    virtual void Shutdown() = 0;

protected:
    void OnObjectDestroy() override;
};

}  // namespace ZK::FW
