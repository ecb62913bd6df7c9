#pragma once

namespace ZK::Game {
// Registers the launcher's and app services' classes that are created or checked by name (scene components of
// the launch scene, the procedures, pooled event arguments), after the libraries they build on. Idempotent; any
// thread.
void RegisterGameTypes();
}  // namespace ZK::Game
