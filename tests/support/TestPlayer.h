#pragma once
// Small helpers shared by tests that run a player.
#include <exception>
#include <functional>
#include <string>

#include "Engine/PlayerConfig.h"
#include "support/TempDir.h"

namespace ZKTest {

// A player configuration driven by a hand-moved clock, with every folder inside `dir`
// (data, persistent, streaming, cache, and "scenes" as the scene folder).
inline Engine::PlayerConfig ManualPlayerConfig(const TempDir& dir) {
    Engine::PlayerConfig c;
    c.manualClock = true;
    c.PlaceFoldersIn(dir.Str());
    return c;
}

// The message of the exception `f` throws, or "no exception".
inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace ZKTest
