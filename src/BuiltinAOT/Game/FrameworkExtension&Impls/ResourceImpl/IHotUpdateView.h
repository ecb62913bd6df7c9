#pragma once
// The hot-update screen as the bundle resource manager sees it: the awaitable retry alert it shows when a
// manifest keeps failing to download. The screen itself (its other operations) belongs to the launcher.
#include <string>

#include "Engine/Task.h"

namespace ZK::Game {

class IHotUpdateView {
public:
    virtual ~IHotUpdateView() = default;
    // Shows a retry alert with `tips`; completes with true once the user pressed retry or close (at once with
    // true when the screen is not open). Main thread.
    virtual Engine::Task<bool> AlertRetry(std::string tips) = 0;
};

}  // namespace ZK::Game
