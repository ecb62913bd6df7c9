#pragma once
// The gate's check-update answer, read from the response text: a JSON object whose members "isWhiteDevice",
// "UpdateType", "target", "preDownload", "country" and "is_audit" are read by name (others ignored; a missing one
// reads as false, 0 or empty).
//
// The answer is outside input: at most kMaxBytes long and kMaxNesting levels deep (checked while parsing), with
// "UpdateType" an integer 0 to 4, "target" a three-part version and "preDownload" empty or a three-part version.
// Anything else is refused with an error text that quotes at most a short cut of the offending value, so an answer
// of any shape or size gives a short error. Any thread; no state.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"

namespace ZK::Game {

struct GateAnswer {
    // A real answer is a flat object of some 150 bytes; the gate is free to add members.
    static constexpr size_t kMaxBytes = 64 * 1024;
    static constexpr size_t kMaxNesting = 32;

    bool isWhiteDevice = false;
    IHotUpdateService::UpdateType updateType = IHotUpdateService::UpdateType::NoUpdate;
    std::string target;
    std::string preDownload;
    std::optional<std::string> country;
    bool isAudit = false;

    // The answer of `text`, or nullopt with the reason in `error`.
    static std::optional<GateAnswer> Read(std::string_view text, std::string& error);
};

}  // namespace ZK::Game
