#pragma once

namespace Engine {
// Registers the player's own types (objects, scene objects, components). Called by the player; idempotent.
void RegisterEngineTypes();
}  // namespace Engine
