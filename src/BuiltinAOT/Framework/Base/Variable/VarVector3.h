#pragma once
// A pooled variable holding three floats x, y, z (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarVector3 final : public VariableOf<Engine::Vector3> {
public:
    VarVector3() = default;
    // A VarVector3 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarVector3* From(Engine::Vector3 value) { return AcquireVariable<VarVector3>(std::move(value)); }
    explicit operator Engine::Vector3() const { return Value(); }
};

}  // namespace ZK::FW
