#pragma once
// The end of a launch whose app is too old: the update-app alert, whose buttons open the app store or quit the
// app. It never leaves. Main thread only.
#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"

namespace ZK::Game {

class ProcedureUpdateInAppStore final : public ZK::FW::ProcedureBase {
public:
    void OnEnter(ZK::FW::ProcedureOwner* procedureOwner) override;
};

}  // namespace ZK::Game
