#pragma once
// A pooled variable holding an array of bytes, shared by reference (default none).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarByteArray final : public VariableOf<std::shared_ptr<std::vector<uint8_t>>> {
public:
    VarByteArray() = default;
    // A VarByteArray from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarByteArray* From(std::shared_ptr<std::vector<uint8_t>> value) { return AcquireVariable<VarByteArray>(std::move(value)); }
    explicit operator std::shared_ptr<std::vector<uint8_t>>() const { return Value(); }
};

}  // namespace ZK::FW
