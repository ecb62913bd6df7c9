#pragma once
// The framework library's one registration function.

namespace ZK::FW {
// Registers the framework's classes that are created or checked by name (managers, interfaces, the procedure
// base, the default helpers "ZK.Game.DefaultLogHelper" and the others, the settings, data-node, object-pool
// and web-request managers, the typed variables and the engine asset classes they use), after the player's
// own types. Idempotent; any thread.
void RegisterFrameworkTypes();
}  // namespace ZK::FW
