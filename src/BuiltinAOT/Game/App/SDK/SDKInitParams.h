#pragma once
// Start parameters of the SDK: the release stage's name and a key-value provider. A value record; the provider
// is not owned (it must outlive the record's use). Any thread.
#include <string>

#include "BuiltinAOT/Framework/Base/IKeyValueDataProvider.h"

namespace ZK::Game {

struct SDKInitParams {
    SDKInitParams() = default;
    SDKInitParams(std::string stage, ZK::FW::IKeyValueDataProvider* provider)
        : Stage(std::move(stage)), ParamProvider(provider) {}

    std::string Stage;
    ZK::FW::IKeyValueDataProvider* ParamProvider = nullptr;

    // The stage is "Production" (exact comparison).
    bool IsProduction() const { return Stage == "Production"; }
};

}  // namespace ZK::Game
