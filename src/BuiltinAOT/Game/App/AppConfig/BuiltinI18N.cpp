/*
 * Answers text lookups from a table keyed by tip id. ReadJson turns the JSON array into one map
 * per element, Load files these maps under their "id" member, and GetTip picks a language within
 * the map it finds. The optional that holds the table also serves as the loaded flag.
 */
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"

#include <nlohmann/json.hpp>

#include <exception>

#include "Engine/BuiltinResources.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/Util.h"

namespace ZK::Game {

namespace {
constexpr const char* kTipsResource = "configI18nLoadingtips";
}

std::optional<std::vector<BuiltinI18N::TextMap>> BuiltinI18N::ReadJson(const std::string& content, std::string* error) {
    Engine::OutsideJson read = Engine::ReadOutsideJson(content, kLimits);
    if (!read || !read.value.is_array()) {
        if (error) *error = read ? std::string("not a JSON array") : read.error;
        return std::nullopt;
    }
    const nlohmann::json& doc = read.value;
    std::vector<TextMap> out;
    out.reserve(doc.size());
    for (const auto& element : doc) {
        TextMap map;
        // A member that is not a string is stored as its JSON text, so an id of 7 is found as "7".
        // The replace handler keeps dump from throwing on bytes that are not UTF-8.
        if (element.is_object())
            for (auto it = element.begin(); it != element.end(); ++it)
                map[it.key()] = it->is_string() ? it->get<std::string>()
                                                : it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out.push_back(std::move(map));
    }
    return out;
}

void BuiltinI18N::Load() {
    // Created before anything can fail, so GetTip can dereference the table after every return
    // from here and does not load again.
    _tipsData.emplace();
    auto text = Engine::BuiltinResources::LoadText(kTipsResource);
    if (!text) {
        Engine::Debug::LogError(std::string("BuiltinI18N: the built-in resource ") + kTipsResource + " is missing.");
        return;
    }
    std::string error;
    auto rows = ReadJson(*text, &error);
    if (!rows) {
        Engine::Debug::LogError(std::string("BuiltinI18N: ") + kTipsResource + " is not a JSON array (" + error + ").");
        return;
    }
    size_t withoutId = 0;
    for (TextMap& row : *rows) {
        auto id = row.find("id");
        if (id == row.end()) {
            ++withoutId;
            continue;
        }
        // `id` points into the row that the next line moves away, so the key is copied out first.
        std::string key = id->second;
        (*_tipsData)[key] = std::move(row);  // a later entry with the same id replaces the earlier one
    }
    if (withoutId)
        Engine::Debug::LogError("BuiltinI18N: " + std::to_string(withoutId) + " entries of " + kTipsResource +
                                " have no \"id\" and are left out.");
}

std::string BuiltinI18N::GetTip(const std::string& id, const std::string& defaultValue) {
    if (id.empty()) return {};
    if (!_tipsData) Load();
    // Refers to one of the two parameters and is copied only on return.
    const std::string& fallback = defaultValue.empty() ? id : defaultValue;
    auto entry = _tipsData->find(id);
    if (entry == _tipsData->end()) return fallback;
    // Stays "en" when the language query throws. An entry holding only "id" and "en" gives a
    // German display its "en" text; one holding only "id" gives the fallback.
    std::string language = "en";
    try {
        language = Norvane::Util::GetDisplayLanguage();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("BuiltinI18N: no display language, using en: ") + e.what());
    }
    const TextMap& texts = entry->second;
    if (auto it = texts.find(language); it != texts.end()) return it->second;
    if (auto it = texts.find("en"); it != texts.end()) return it->second;
    return fallback;
}

}  // namespace ZK::Game
