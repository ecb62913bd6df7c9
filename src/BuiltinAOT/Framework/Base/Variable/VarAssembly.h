#pragma once
// A pooled variable holding a reference to a loaded code assembly (default none).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarAssembly final : public VariableOf<std::shared_ptr<Engine::Assembly>> {
public:
    VarAssembly() = default;
    // A VarAssembly from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarAssembly* From(std::shared_ptr<Engine::Assembly> value) { return AcquireVariable<VarAssembly>(std::move(value)); }
    explicit operator std::shared_ptr<Engine::Assembly>() const { return Value(); }
};

}  // namespace ZK::FW
