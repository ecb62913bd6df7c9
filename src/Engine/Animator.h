#pragma once
// An animator: states by name hash on numbered layers, and the state each layer plays with its normalized
// time. The states come from the controller (tests and scene code add them). Main thread only.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Engine/Component.h"

namespace Engine {

class Animator : public Component {
public:
    // The 32-bit hash of a state name (CRC-32 of its UTF-8 bytes), as states are addressed.
    static int StringToHash(const std::string& name);

    void AddState(int layer, const std::string& name) { m_States.insert({layer, StringToHash(name)}); }
    bool HasState(int layer, int stateHash) const { return m_States.count({layer, stateHash}) > 0; }
    // Starts the state on `layer` from `normalizedTime`; an unknown state changes nothing.
    void Play(int stateHash, int layer = 0, float normalizedTime = 0);

    struct Playing {
        int stateHash = 0;
        float normalizedTime = 0;
    };
    // What `layer` plays; a zero hash when it plays nothing.
    Playing CurrentState(int layer) const;

private:
    std::set<std::pair<int, int>> m_States;  // (layer, hash)
    std::map<int, Playing> m_Playing;
};

}  // namespace Engine
