// Fuzz target: the gate's check-update answer. The input is the response text; an accepted answer must hold only
// what the version check takes (versions of three 32-bit parts, an update type 0 to 4), and a refused one a short
// error, whatever the answer's shape or size.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "BuiltinAOT/Game/App/HotUpdateService/GateAnswer.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/VersionCode.h"
#include "FuzzSupport.h"

using ZK::Game::GateAnswer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto answer = GateAnswer::Read(ZKFuzz::Text(data, size), error);
    if (!answer) {
        if (error.empty() || error.size() > 400) __builtin_trap();
        return 0;
    }
    if (!error.empty()) __builtin_trap();
    const auto type = static_cast<int32_t>(answer->updateType);
    if (type < 0 || type > 4) __builtin_trap();
    try {
        if (!ZK::Game::VersionCode(answer->target).IsValid()) __builtin_trap();
        if (!answer->preDownload.empty() && !ZK::Game::VersionCode(answer->preDownload).IsValid()) __builtin_trap();
    } catch (const std::exception&) {
        __builtin_trap();  // an accepted version always parses
    }
    return 0;
}
