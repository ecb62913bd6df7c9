#pragma once
// The default version helper: the application's version as the player reports it, and internal version 0.
#include "BuiltinAOT/Framework/Base/Version.h"
#include "Engine/Type.h"

namespace ZK::Game {

class DefaultVersionHelper : public Engine::Typed, public ZK::FW::Version::IVersionHelper {
public:
    std::string GameVersion() const override;
    int InternalGameVersion() const override { return 0; }
};

}  // namespace ZK::Game
