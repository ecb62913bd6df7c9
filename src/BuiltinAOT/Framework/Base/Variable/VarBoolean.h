#pragma once
// A pooled variable holding a boolean (default false).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarBoolean final : public VariableOf<bool> {
public:
    VarBoolean() = default;
    // A VarBoolean from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarBoolean* From(bool value) { return AcquireVariable<VarBoolean>(std::move(value)); }
    explicit operator bool() const { return Value(); }
};

}  // namespace ZK::FW
