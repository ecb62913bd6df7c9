#pragma once
// A pooled variable holding an array of UTF-16 code units, shared by reference (default none).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarCharArray final : public VariableOf<std::shared_ptr<std::vector<char16_t>>> {
public:
    VarCharArray() = default;
    // A VarCharArray from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarCharArray* From(std::shared_ptr<std::vector<char16_t>> value) { return AcquireVariable<VarCharArray>(std::move(value)); }
    explicit operator std::shared_ptr<std::vector<char16_t>>() const { return Value(); }
};

}  // namespace ZK::FW
