#pragma once
// A pooled variable holding an unsigned 8-bit integer (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarByte final : public VariableOf<uint8_t> {
public:
    VarByte() = default;
    // A VarByte from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarByte* From(uint8_t value) { return AcquireVariable<VarByte>(std::move(value)); }
    explicit operator uint8_t() const { return Value(); }
};

}  // namespace ZK::FW
