#pragma once
// A pooled variable holding any value at all (the universal object; default none). It has no conversion from
// a plain value: take it from the reference pool and fill it through Set or SetValue.
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarObject final : public VariableOf<std::any> {
public:
    VarObject() = default;
};

}  // namespace ZK::FW
