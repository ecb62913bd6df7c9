#pragma once
// A pooled variable holding a reference to any engine object, asset or scene object (default none).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarEngineObject final : public VariableOf<Engine::Ref<Engine::Object>> {
public:
    VarEngineObject() = default;
    // A VarEngineObject from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarEngineObject* From(Engine::Ref<Engine::Object> value) { return AcquireVariable<VarEngineObject>(std::move(value)); }
    explicit operator Engine::Ref<Engine::Object>() const { return Value(); }
};

}  // namespace ZK::FW
