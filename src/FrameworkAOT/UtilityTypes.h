#pragma once

namespace Norvane {
// Registers the utility library's types that are created or checked by name (the scene components and the
// log-service contract); calls the engine's registration first. Idempotent.
void RegisterUtilityTypes();
}  // namespace Norvane
