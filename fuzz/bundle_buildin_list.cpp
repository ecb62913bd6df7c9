// Fuzz target: the list of built-in files ("BuildinFileManifest.json") of an app package. The input is the
// list; an accepted list must name only plain file names of package "main" and answer look-ups.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/PackageManifest.h"

using namespace Engine::Bundles;

namespace {
const std::filesystem::path& Assets() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zk-fuzz-buildin-" + std::to_string(::getpid()));
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BuildinFileSystem fs({Assets(), "Android", "main", "", false, false});
    std::filesystem::create_directories(fs.Root());
    {
        std::ofstream out(fs.Root() / BuildinFileSystem::kListFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (fs.Load().Failed()) return 0;  // refused with a kind, never a crash
    if (!fs.HasList()) __builtin_trap();
    BundleInfo probe;
    probe.name = "probe";
    probe.fileName = "probe.bundle";
    probe.size = 1;
    (void)fs.Contains(probe);
    if (fs.LoadManifest().Succeeded()) __builtin_trap();  // no manifest beside the list
    return 0;
}
