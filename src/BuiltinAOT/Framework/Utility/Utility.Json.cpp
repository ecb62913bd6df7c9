/*
 * Keeps the one installed JSON helper and forwards by-type reading to it.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Json.h"

#include <stdexcept>

namespace ZK::FW::Utility {

std::shared_ptr<Json::IJsonHelper> Json::s_JsonHelper;

// A null pointer uninstalls the helper, after which Require throws.
void Json::SetJsonHelper(std::shared_ptr<IJsonHelper> jsonHelper) { s_JsonHelper = std::move(jsonHelper); }

Json::IJsonHelper& Json::Require() {
    if (!s_JsonHelper) throw std::runtime_error("JSON helper is invalid.");
    return *s_JsonHelper;
}

std::unique_ptr<Engine::Typed> Json::ToObject(const Engine::Type* objectType, std::string_view json) {
    // Fetched before the type check, so with both missing the helper error is thrown.
    IJsonHelper& helper = Require();
    if (!objectType) throw std::runtime_error("Object type is invalid.");
    return helper.ToObject(objectType, json);
}

}  // namespace ZK::FW::Utility
