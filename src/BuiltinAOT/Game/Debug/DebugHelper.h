#pragma once
// Editor-set values for simulating a screen notch, read by the hot-update code; nothing of the launcher reads
// them. Fields: "notchWidth" (60), "notchHeight" (300), "notchScreenRect" ([x, y, width, height], all 0).
// Main thread.
#include "Engine/Component.h"
#include "Engine/MathTypes.h"

namespace ZK::Game {

class DebugHelper final : public Engine::ScriptComponent {
public:
    void DeclareFields(Engine::Fields& fields) override;

    int32_t notchWidth = 60;
    int32_t notchHeight = 300;
    Engine::Rect notchScreenRect{};
};

}  // namespace ZK::Game
