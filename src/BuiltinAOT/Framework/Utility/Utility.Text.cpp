/*
 * Passes an array of format arguments straight to the engine's composite formatter.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Text.h"

namespace ZK::FW::Utility {

std::string Text::Format(std::string_view format, std::span<const Engine::FormatArg> args) {
    return Engine::FormatComposite(format, args);
}

}  // namespace ZK::FW::Utility
