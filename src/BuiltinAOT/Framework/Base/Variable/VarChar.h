#pragma once
// A pooled variable holding one UTF-16 code unit (default code 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarChar final : public VariableOf<char16_t> {
public:
    VarChar() = default;
    // A VarChar from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarChar* From(char16_t value) { return AcquireVariable<VarChar>(std::move(value)); }
    explicit operator char16_t() const { return Value(); }
};

}  // namespace ZK::FW
