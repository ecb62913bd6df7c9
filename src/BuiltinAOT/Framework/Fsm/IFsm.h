#pragma once
// A named state machine as its manager sees it.
#include <optional>
#include <string>

#include "Engine/Type.h"

namespace ZK::FW {

class IFsm {
public:
    virtual ~IFsm() = default;
    virtual const std::string& Name() const = 0;
    // The owner type the machine was declared with (nullptr when that class never registered).
    virtual const Engine::Type* OwnerType() const = 0;
    virtual bool IsDestroyed() const = 0;
    virtual bool IsRunning() const = 0;
    // The full class name of the current state; std::nullopt when not running.
    virtual std::optional<std::string> CurrentStateName() const = 0;
    // Scaled seconds since the current state was entered.
    virtual float CurrentStateTime() const = 0;
    virtual void Update(float elapseSeconds, float realElapseSeconds) = 0;
    virtual void Shutdown() = 0;
};

}  // namespace ZK::FW
