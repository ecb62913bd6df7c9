#pragma once
// Editor-set automatic clip transitions and the clips the speed multiplier applies to, read by the
// GPU-skinning component when it creates its player. Main thread only.
#include <string>
#include <vector>

#include "Engine/Component.h"

struct AniTransition {
    std::string from;
    std::string to;
};

class FakeAniStateMachineData : public Engine::ScriptComponent {
public:
    std::vector<AniTransition> transitions;
    std::vector<std::string> hasSpeedMultiplierAniList;
};
