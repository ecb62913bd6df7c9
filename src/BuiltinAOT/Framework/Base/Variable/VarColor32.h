#pragma once
// A pooled variable holding a colour of four 8-bit channels r, g, b, a (default all four 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarColor32 final : public VariableOf<Engine::Color32> {
public:
    VarColor32() = default;
    // A VarColor32 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarColor32* From(Engine::Color32 value) { return AcquireVariable<VarColor32>(std::move(value)); }
    explicit operator Engine::Color32() const { return Value(); }
};

}  // namespace ZK::FW
