#pragma once

namespace ZKPlayer {
// Registers every type of every library with the type registry, so scene files can name them.
void RegisterAllTypes();
}  // namespace ZKPlayer
