#pragma once
// Puts the sample launch's loading screen on the terminal: when the player creates it (before the launch's first
// procedure runs) it makes the hot-update service's view a TerminalHotUpdateView, unless a view factory is set
// already. Main thread only.
#include "Engine/Component.h"

namespace Samples {

class TerminalLoadingScreen final : public Engine::ScriptComponent {
public:
    void Awake() override;
};

}  // namespace Samples
