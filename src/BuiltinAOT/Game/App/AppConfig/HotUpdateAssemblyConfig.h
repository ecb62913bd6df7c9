#pragma once
// The manifest record of the hot-update code ("HotCodeManifest.json"): the assemblies whose metadata is patched,
// the hot-update assemblies in load order, and the entry assembly, class and methods. The statics are the
// defaults that every new record starts from; the entry procedure always uses the class and method defaults.
// Reading the manifest belongs to the assembly-loading procedure. A plain value.
#include <string>
#include <vector>

namespace ZK::Game {

class HotUpdateAssemblyConfig {
public:
    static constexpr const char* DefaultEntryDll = "Assembly-Game";
    static constexpr const char* DefaultEntryClass = "ZK.Game.GameApp";
    static constexpr const char* DefaultEntryMethod = "Init";
    static constexpr const char* DefaultDestroyMethod = "DeInit";

    std::vector<std::string> PatchAOTAssemblies;
    std::vector<std::string> HotUpdateAssemblies;
    std::string EntryDll = DefaultEntryDll;
    std::string EntryClass = DefaultEntryClass;
    std::string EntryMethod = DefaultEntryMethod;
    std::string ExitMethod = DefaultDestroyMethod;
};

}  // namespace ZK::Game
