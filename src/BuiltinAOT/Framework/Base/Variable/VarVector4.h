#pragma once
// A pooled variable holding four floats x, y, z, w (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarVector4 final : public VariableOf<Engine::Vector4> {
public:
    VarVector4() = default;
    // A VarVector4 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarVector4* From(Engine::Vector4 value) { return AcquireVariable<VarVector4>(std::move(value)); }
    explicit operator Engine::Vector4() const { return Value(); }
};

}  // namespace ZK::FW
