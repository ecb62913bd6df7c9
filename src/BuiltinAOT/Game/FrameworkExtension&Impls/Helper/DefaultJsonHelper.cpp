/*
 * Converts between JSON text and values, and fills objects of registered types. The typed overload
 * parses first, then creates the instance and lets it declare its own fields against a reader.
 */
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultJsonHelper.h"

#include <stdexcept>

namespace ZK::Game {

std::string DefaultJsonHelper::ToJson(const nlohmann::json& obj) { return obj.dump(); }

nlohmann::json DefaultJsonHelper::ToObject(std::string_view json) { return nlohmann::json::parse(json); }

std::unique_ptr<Engine::Typed> DefaultJsonHelper::ToObject(const Engine::Type* objectType, std::string_view json) {
    // Checked first because the later messages call FullName() on the type.
    if (!objectType) throw std::runtime_error("Object type is invalid.");
    nlohmann::json data = nlohmann::json::parse(json);
    if (!data.is_object()) throw std::runtime_error("JSON text for '" + objectType->FullName() + "' is not an object.");
    std::unique_ptr<Engine::Typed> instance = objectType->CreateInstance();
    if (!instance) throw std::runtime_error("Type '" + objectType->FullName() + "' can not be created.");
    // A cross-cast from the engine's base to the JSON interface, null when the class does not
    // implement it. The unique_ptr then frees the instance as the exception leaves.
    auto* fields = dynamic_cast<ZK::FW::Utility::Json::IJsonFields*>(instance.get());
    if (!fields) throw std::runtime_error("Type '" + objectType->FullName() + "' declares no JSON fields.");
    Engine::Fields reader(Engine::Fields::Mode::Read, data, objectType->FullName());
    // The instance picks its members by declaring them; the others in the text are not asked for.
    fields->DeclareFields(reader);
    return instance;
}

}  // namespace ZK::Game
