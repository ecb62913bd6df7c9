/*
 * Serves members of the channel configuration as text, loading it on first demand. GetValue always
 * goes through LoadFromJson, which reads, decodes, parses and checks before it fills the cache as
 * its last step.
 */
#include "BuiltinAOT/Game/App/SDK/SdkConfig.h"

#include <stdexcept>

#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

std::optional<nlohmann::json> SdkConfig::ins;

std::optional<std::string> SdkConfig::GetValue(const std::string& key) {
    const nlohmann::json& o = LoadFromJson();
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    // Strings are returned directly because dump() would wrap them in quotes; a number such as 12
    // goes through dump() and becomes "12". A JSON null counts as absent.
    if (it->is_string()) return it->get<std::string>();
    if (it->is_null()) return std::nullopt;
    return it->dump();
}

const nlohmann::json& SdkConfig::LoadFromJson() {
    if (ins) return *ins;
    auto bytes = ZK::FW::SimpleRawFileAccess::ReadFromStreamingAssetPath(configFileName);
    if (!bytes || bytes->empty())
        throw std::runtime_error(std::string("SdkConfig: the app package has no ") + configFileName);
    const std::string base64(bytes->begin(), bytes->end());
    std::string text;
    try {
        auto decoded = Norvane::Util::FromBase64String(base64);
        text.assign(decoded.begin(), decoded.end());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("SdkConfig: ") + configFileName + " is not Base64: " + e.what());
    }
    // With exceptions turned off, bad syntax yields a discarded value, so the check below covers
    // both broken text and a non-object.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw std::runtime_error(std::string("SdkConfig: ") + configFileName + " does not hold a JSON object");
    ins = std::move(parsed);
    Engine::Debug::Log(ins->dump());
    return *ins;
}

// References handed out by LoadFromJson end here and must not be used afterwards.
void SdkConfig::Reset() {
    ins.reset();
}

}  // namespace ZK::Game
