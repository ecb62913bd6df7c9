#pragma once

namespace ZK::FW {
// Registers the framework services' classes that are created or checked by name (the settings, data-node,
// object-pool and web-request managers, the typed variables) and the engine asset classes they use.
// Called by RegisterFrameworkTypes; idempotent.
void RegisterFrameworkServiceTypes();
}  // namespace ZK::FW
