#pragma once
// The procedure manager's interface: every operation forwards to the procedure FSM "Procedure"; while that FSM
// does not exist, each throws FrameworkException("You must initialize procedure first."). The typed forms take
// a registered procedure class.
#include "Engine/Type.h"

namespace ZK::FW {

class ProcedureBase;

class IProcedureManager {
public:
    virtual ~IProcedureManager() = default;

    // The current procedure; nullptr while the FSM is not running.
    virtual ProcedureBase* CurrentProcedure() const = 0;
    // Scaled seconds since the current procedure was entered.
    virtual float CurrentProcedureTime() const = 0;

    template <class T>
    void StartProcedure() {
        StartProcedure(Engine::TypeOf<T>());
    }
    virtual void StartProcedure(const Engine::Type* procedureType) = 0;
    template <class T>
    bool HasProcedure() const {
        return HasProcedure(Engine::TypeOf<T>());
    }
    virtual bool HasProcedure(const Engine::Type* procedureType) const = 0;
    template <class T>
    T* GetProcedure() const {
        return dynamic_cast<T*>(GetProcedure(Engine::TypeOf<T>()));
    }
    virtual ProcedureBase* GetProcedure(const Engine::Type* procedureType) const = 0;
};

}  // namespace ZK::FW
