#pragma once
// The entrance procedure of the sample hot-update launch: reads the app configuration and the versions, shows
// the loading screen (the terminal view unless a view factory is set already), holds a short splash and goes on
// to the resource start-up, from where the launcher's own procedures run the launch.
// Main thread only.
#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"

namespace Samples {

class ProcedureDemoLaunch final : public ZK::FW::ProcedureBase {
public:
    // Frames the splash stays.
    static constexpr int SplashFrames = 10;

    void OnEnter(ZK::FW::ProcedureOwner* owner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) override;

private:
    int m_Frames = 0;
};

}  // namespace Samples
