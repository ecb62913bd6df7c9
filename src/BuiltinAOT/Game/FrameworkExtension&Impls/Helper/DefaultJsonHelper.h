#pragma once
// The default JSON helper over nlohmann-json: compact JSON text out, parsed values in, and instances of
// registered classes that declare their fields (Utility::Json::IJsonFields).
#include "BuiltinAOT/Framework/Utility/Utility.Json.h"
#include "Engine/Type.h"

namespace ZK::Game {

class DefaultJsonHelper : public Engine::Typed, public ZK::FW::Utility::Json::IJsonHelper {
public:
    std::string ToJson(const nlohmann::json& obj) override;
    // Throws nlohmann::json::parse_error for text that is not JSON.
    nlohmann::json ToObject(std::string_view json) override;
    // Throws std::runtime_error when the type cannot be created, declares no fields, or the text is not a JSON
    // object; members of the wrong kind are error lines and keep their defaults.
    std::unique_ptr<Engine::Typed> ToObject(const Engine::Type* objectType, std::string_view json) override;
};

}  // namespace ZK::Game
