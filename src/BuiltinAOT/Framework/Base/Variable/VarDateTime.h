#pragma once
// A pooled variable holding a date and time (default tick 0: 1 January of year 1, 00:00:00).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarDateTime final : public VariableOf<DateTime> {
public:
    VarDateTime() = default;
    // A VarDateTime from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarDateTime* From(DateTime value) { return AcquireVariable<VarDateTime>(std::move(value)); }
    explicit operator DateTime() const { return Value(); }
};

}  // namespace ZK::FW
