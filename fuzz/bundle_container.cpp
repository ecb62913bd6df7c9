// Fuzz target: the bundle container. The input is written to a file and opened at offset 0 (and, when it
// is long enough, at the offset its first byte names); every asset the index lists is read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleTypes.h"

using namespace Engine::Bundles;

namespace {
const std::filesystem::path& Scratch() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zk-fuzz-container-" + std::to_string(::getpid()) + ".bundle");
    return path;
}

void OpenAndRead(uint64_t offset) {
    try {
        auto bundle = BundleFile::Open(Scratch(), offset, std::nullopt);
        for (const auto& entry : bundle->Entries()) {
            (void)bundle->Read(entry);
            if (bundle->Find(entry.location) == nullptr) __builtin_trap();
        }
    } catch (const BundleError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(Scratch(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    OpenAndRead(0);
    if (size > 1) OpenAndRead(data[0]);
    return 0;
}
