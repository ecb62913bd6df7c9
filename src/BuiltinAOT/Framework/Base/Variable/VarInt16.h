#pragma once
// A pooled variable holding a signed 16-bit integer (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarInt16 final : public VariableOf<int16_t> {
public:
    VarInt16() = default;
    // A VarInt16 from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarInt16* From(int16_t value) { return AcquireVariable<VarInt16>(std::move(value)); }
    explicit operator int16_t() const { return Value(); }
};

}  // namespace ZK::FW
