#pragma once

namespace ZK::Game {
// Registers the classes of resources, files and scenes that are created or checked by name (the resource
// managers and their interface, the selector, the scene manager and its events, the built-in file manifest),
// after the framework's own types. Idempotent; any thread.
void RegisterResourceTypes();
}  // namespace ZK::Game
