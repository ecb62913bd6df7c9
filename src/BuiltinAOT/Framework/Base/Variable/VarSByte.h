#pragma once
// A pooled variable holding a signed 8-bit integer (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarSByte final : public VariableOf<int8_t> {
public:
    VarSByte() = default;
    // A VarSByte from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarSByte* From(int8_t value) { return AcquireVariable<VarSByte>(std::move(value)); }
    explicit operator int8_t() const { return Value(); }
};

}  // namespace ZK::FW
