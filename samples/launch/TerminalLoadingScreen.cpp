/*
 * Installs the terminal view as the hot-update view factory on Awake, leaving a factory that is
 * already set in place.
 */
#include "launch/TerminalLoadingScreen.h"

#include <memory>

#include "BuiltinAOT/Game/App/HotUpdateService/BundleHotUpdateService.h"
#include "launch/TerminalHotUpdateView.h"

namespace Samples {

void TerminalLoadingScreen::Awake() {
    if (!ZK::Game::BundleHotUpdateService::ViewFactory)
        ZK::Game::BundleHotUpdateService::ViewFactory = [] { return std::make_shared<TerminalHotUpdateView>(); };
}

}  // namespace Samples
