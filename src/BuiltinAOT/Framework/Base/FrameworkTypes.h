#pragma once

namespace ZK::FW {
// Registers the framework's classes that are created or checked by name (managers, interfaces, the procedure
// base, the default helpers "ZK.Game.DefaultLogHelper" and the others), after the player's own types.
// Idempotent; any thread.
void RegisterFrameworkTypes();
}  // namespace ZK::FW
