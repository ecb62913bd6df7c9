#pragma once
// A scene component whose start routine walks a Lua table with the generic accessors that game scripts use,
// so that this access code is part of the app. It carries no other logic.
#include "Engine/Component.h"

namespace Engine {
class LuaState;
}

namespace ZK::Game {

class AOT_holder : public Engine::ScriptComponent {
public:
    // Creates a new Lua environment and walks it (KeepLuaFunc).
    void Start() override;
    void Update() override {}

    // Takes the value at registry reference 1 of `env` as a table and, for every entry whose value is a table,
    // reads that table's entry at the empty key as text, integer, number, table, boolean, integer, number and
    // three-number vector, and writes the eight values as one tuple at the engine log's plain severity. A value
    // that is not a table walks nothing.
    static void KeepLuaFunc(Engine::LuaState& env);
};

}  // namespace ZK::Game
