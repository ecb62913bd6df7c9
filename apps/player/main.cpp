// zkplayer: the player executable. Loads a scene file and runs frames until the app quits.
//
//   zkplayer --scene=Launch [--frames=N] [--report] [--config=player.json] [--key=value ...]
//
// Every other --key=value is a player setting (see Engine::PlayerConfig).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/Time.h"
#include "Registration.h"

namespace {

// What ran: the managers in update order and the procedure the launch reached.
void PrintReport(Engine::Player& player) {
    std::printf("\n== after %d frames ==\nmanagers in update order:\n", Engine::Time::FrameCount());
    int index = 1;
    for (auto* manager : ZK::FW::FrameworkManagerManager::GetManagers())
        std::printf("  %d. %-28s priority %4d\n", index++, manager->GetType()->FullName().c_str(), manager->Priority());
    // The manager may be missing and so may the current procedure; both cases print "(none)".
    auto* procedures = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::ProcedureManager>();
    auto* current = procedures ? procedures->CurrentProcedure() : nullptr;
    std::printf("current procedure: %s\n", current ? current->GetType()->FullName().c_str() : "(none)");
    std::printf("scripts alive: %zu\n", player.ScriptCount());
}

}  // namespace

int main(int argc, char** argv) {
    std::string scene;
    int frames = 0;
    bool report = false;
    std::vector<std::string> settings;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // rfind with position 0 can match only at the start, which makes it a prefix test. The 8
        // and the 9 below are the prefix lengths, so "--scene=Launch" gives "Launch"; they must
        // change along with the option names. Anything unmatched, "--config=" included, goes to
        // settings.
        if (arg.rfind("--scene=", 0) == 0)
            scene = arg.substr(8);
        else if (arg.rfind("--frames=", 0) == 0)
            frames = std::atoi(arg.c_str() + 9);
        else if (arg == "--report")
            report = true;
        else if (arg == "--help" || arg == "-h") {
            std::puts("usage: zkplayer --scene=NAME [--frames=N] [--config=FILE] [--key=value ...]");
            return 0;
        } else
            settings.push_back(arg);
    }
    try {
        Engine::PlayerConfig config;
        // Settings are applied before the Player is built from them, and types are registered
        // before LoadScene because scene files refer to types by name.
        config.ApplyArguments(settings);
        ZKPlayer::RegisterAllTypes();
        Engine::Player player(config);
        if (scene.empty()) {
            std::fputs("zkplayer: no --scene given\n", stderr);
            return 2;
        }
        // The exit codes differ by cause: 1 when the scene does not load, 2 for a missing --scene
        // or an exception, and otherwise whatever Run returns.
        if (!Engine::SceneManager::LoadScene(scene).IsValid()) return 1;
        int code = player.Run(frames);
        // The report is printed after the last frame but inside the try block, while the player it
        // queries still exists.
        if (report) PrintReport(player);
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zkplayer: %s\n", e.what());
        return 2;
    }
}
