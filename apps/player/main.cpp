// zkplayer: the player executable. Loads a scene file and runs frames until the app quits.
//
//   zkplayer --scene=Launch [--frames=N] [--report] [--config=player.json] [--key=value ...]
//
// Every other --key=value is a player setting (see Engine::PlayerConfig). The exit status is the app's own when
// it quits; 1 when the scene does not load; 2 for bad arguments or a failure of the player; kFrameCapStatus (124,
// as timeout(1) does) when --frames=N ran out before the app quit, so that a launch stuck on the way never passes
// for a finished one.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "Engine/Application.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/Time.h"
#include "Registration.h"

namespace {

constexpr int kFrameCapStatus = 124;

const char* const kUsage =
    "usage: zkplayer --scene=NAME [--frames=N] [--report] [--config=FILE] [--key=value ...]\n"
    "  --frames=N   run at most N frames (0 or none: until the app quits)\n"
    "  --report     print the managers and the procedure reached at the end\n"
    "  --config=FILE, --key=value   player settings (the folders, the device, ...: Engine::PlayerConfig)\n"
    "exit status: the app's own when it quits; 1 the scene did not load; 2 bad arguments or a player failure;\n"
    "  124 the N frames ran out before the app quit\n";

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
        if (arg.rfind("--scene=", 0) == 0)
            scene = arg.substr(8);
        else if (arg.rfind("--frames=", 0) == 0)
            frames = std::atoi(arg.c_str() + 9);
        else if (arg == "--report")
            report = true;
        else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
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
        int code = player.Run(frames);
        if (report) PrintReport(player);
        if (frames > 0 && !Engine::Application::IsQuitRequested()) {
            std::fprintf(stderr, "zkplayer: %d frames ran out before the app quit\n", frames);
            return kFrameCapStatus;
        }
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zkplayer: %s\n", e.what());
        return 2;
    }
}
