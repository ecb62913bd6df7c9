#pragma once
// A pooled variable holding a reference to a material (default none).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"
#include "Engine/Material.h"

namespace ZK::FW {

class VarMaterial final : public VariableOf<Engine::Ref<Engine::Material>> {
public:
    VarMaterial() = default;
    // A VarMaterial from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarMaterial* From(Engine::Ref<Engine::Material> value) { return AcquireVariable<VarMaterial>(std::move(value)); }
    explicit operator Engine::Ref<Engine::Material>() const { return Value(); }
};

}  // namespace ZK::FW
