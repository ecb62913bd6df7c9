#pragma once

namespace ZK::Game {
// Registers the launcher's classes that are created or checked by name (the scene components, the procedures,
// the app events), after the types of the libraries below. Idempotent; any thread.
void RegisterGameTypes();
}  // namespace ZK::Game
