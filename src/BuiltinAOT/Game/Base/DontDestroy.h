#pragma once
// A scene component that keeps its scene object across scene loads from the moment the player creates it.
// Main thread.
#include "Engine/Component.h"

namespace ZK::Game {

class DontDestroy final : public Engine::ScriptComponent {
public:
    void Awake() override;
};

}  // namespace ZK::Game
