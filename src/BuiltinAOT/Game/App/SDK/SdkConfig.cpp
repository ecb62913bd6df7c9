#include "BuiltinAOT/Game/App/SDK/SdkConfig.h"

#include <stdexcept>

#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "Engine/JsonValue.h"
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
    const std::string where = std::string("SdkConfig: ") + configFileName;
    auto bytes = ZK::FW::SimpleRawFileAccess::ReadFromStreamingAssetPath(configFileName);
    if (!bytes) throw std::runtime_error(std::string("SdkConfig: the app package has no ") + configFileName);
    const std::string base64(bytes->begin(), bytes->end());
    if (base64.find_first_not_of(" \t\r\n") == std::string::npos)
        throw std::runtime_error(where + " of the app package is empty");
    if (base64.size() > kMaxFileBytes)
        throw std::runtime_error(where + " is " + std::to_string(base64.size()) + " bytes, over its limit of " +
                                 std::to_string(kMaxFileBytes));
    std::string text;
    try {
        auto decoded = Norvane::Util::FromBase64String(base64);
        text.assign(decoded.begin(), decoded.end());
    } catch (const std::exception& e) {
        throw std::runtime_error(where + " is not Base64: " + e.what());
    }
    Engine::OutsideJson parsed = Engine::ReadOutsideJson(text, {kMaxFileBytes, kMaxNesting});
    if (!parsed) throw std::runtime_error(where + " does not hold a JSON object: " + parsed.error);
    if (!parsed.value.is_object()) throw std::runtime_error(where + " does not hold a JSON object");
    ins = std::move(parsed.value);
    Engine::Debug::Log(Engine::QuoteOutsideJson(*ins, kLoggedChars));
    return *ins;
}

// References handed out by LoadFromJson end here and must not be used afterwards.
void SdkConfig::Reset() {
    ins.reset();
}

}  // namespace ZK::Game
