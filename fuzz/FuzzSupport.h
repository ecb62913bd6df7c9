#pragma once
// Shared by the fuzz targets of this folder (no LLVMFuzzerTestOneInput here, so no target of its own).
//
// FuzzPlayer() is one player for the whole run, with every folder in a fresh temporary folder and a manual
// clock; the engine's standard-error sink is off, so the log costs nothing per input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/PlayerConfig.h"

namespace ZKFuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline const std::filesystem::path& WorkFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("zk-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "scenes");
        return path;
    }();
    return folder;
}

inline Engine::Player& FuzzPlayer() {
    static Engine::Player* player = [] {
        Engine::Debug::SetDefaultSinkEnabled(false);
        const auto& dir = WorkFolder();
        Engine::PlayerConfig c;
        c.manualClock = true;
        c.PlaceFoldersIn(dir.string());
        return new Engine::Player(c);  // lives until the process ends
    }();
    return *player;
}

}  // namespace ZKFuzz
