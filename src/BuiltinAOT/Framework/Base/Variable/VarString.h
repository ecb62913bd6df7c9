#pragma once
// A pooled variable holding a text (default none).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarString final : public VariableOf<std::optional<std::string>> {
public:
    VarString() = default;
    // A VarString from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarString* From(std::optional<std::string> value) { return AcquireVariable<VarString>(std::move(value)); }
    explicit operator std::optional<std::string>() const { return Value(); }
};

}  // namespace ZK::FW
