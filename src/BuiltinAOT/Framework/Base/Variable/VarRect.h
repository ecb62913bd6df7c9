#pragma once
// A pooled variable holding a rectangle x min, y min, width, height (default 0).
#include "BuiltinAOT/Framework/Base/Variable/Variable.h"

namespace ZK::FW {

class VarRect final : public VariableOf<Engine::Rect> {
public:
    VarRect() = default;
    // A VarRect from the reference pool holding `value`; hand it to one holder, which releases it.
    static VarRect* From(Engine::Rect value) { return AcquireVariable<VarRect>(std::move(value)); }
    explicit operator Engine::Rect() const { return Value(); }
};

}  // namespace ZK::FW
