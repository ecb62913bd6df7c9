// zkplayer: the player executable. Loads a scene file and runs frames until the app quits.
//
//   zkplayer --scene=Launch [--frames=N] [--config=player.json] [--key=value ...]
//
// Every other --key=value is a player setting (see Engine::PlayerConfig).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Registration.h"

int main(int argc, char** argv) {
    std::string scene;
    int frames = 0;
    std::vector<std::string> settings;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--scene=", 0) == 0)
            scene = arg.substr(8);
        else if (arg.rfind("--frames=", 0) == 0)
            frames = std::atoi(arg.c_str() + 9);
        else if (arg == "--help" || arg == "-h") {
            std::puts("usage: zkplayer --scene=NAME [--frames=N] [--config=FILE] [--key=value ...]");
            return 0;
        } else
            settings.push_back(arg);
    }
    try {
        Engine::PlayerConfig config;
        config.ApplyArguments(settings);
        ZKPlayer::RegisterAllTypes();
        Engine::Player player(config);
        if (scene.empty()) {
            std::fputs("zkplayer: no --scene given\n", stderr);
            return 2;
        }
        if (!Engine::SceneManager::LoadScene(scene).IsValid()) return 1;
        return player.Run(frames);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zkplayer: %s\n", e.what());
        return 2;
    }
}
