#pragma once
// Ends the sample launch once the game runs: `quitAfterGameFrames` frames after ProcedureGameApp became the
// current procedure it prints "[demo] the game is running" and quits the app (0: never, the app runs on).
// Main thread only.
#include "Engine/Component.h"

namespace Samples {

class DemoFinish final : public Engine::ScriptComponent {
public:
    void DeclareFields(Engine::Fields& fields) override;
    void Update() override;

    int quitAfterGameFrames = 0;

private:
    int m_GameFrames = 0;
};

}  // namespace Samples
