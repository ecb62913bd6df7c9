#pragma once
// A pooled variable holding a reference to a texture (default none).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"
#include "Engine/Texture.h"

namespace ZK::FW {

class VarTexture final : public VariableOf<Engine::Ref<Engine::Texture>> {
public:
    VarTexture() = default;
    // A VarTexture from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarTexture* From(Engine::Ref<Engine::Texture> value) { return AcquireVariable<VarTexture>(std::move(value)); }
    explicit operator Engine::Ref<Engine::Texture>() const { return Value(); }
};

}  // namespace ZK::FW
