#pragma once
// The version text of the player itself (not of the app it plays).

namespace Engine {

inline const char* EngineVersion() { return "2022.3.0-zk"; }

}  // namespace Engine
