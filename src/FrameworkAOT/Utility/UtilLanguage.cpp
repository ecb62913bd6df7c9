// Util: the language table, the display language and the system's language and country.
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Engine/Application.h"
#include "Engine/BuiltinResources.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {
namespace {

struct LanguageState {
    bool languageInitFlag = false;
    std::optional<std::map<std::string, Util::GameLanguageConfig>> gameLanguageList;
    std::optional<std::set<std::string>> displayLanguageList;
};

LanguageState& Language() {
    static LanguageState state;
    return state;
}

std::string JsonText(const nlohmann::json& element, const char* key) {
    auto it = element.find(key);
    if (it == element.end() || !it->is_string())
        throw std::runtime_error(std::string("language_code: an entry has no text \"") + key + "\"");
    return it->get<std::string>();
}

}  // namespace

void Util::LoadLanguageConfig() {
    LanguageState& s = Language();
    if (s.languageInitFlag) return;
    std::optional<std::string> text = Engine::BuiltinResources::LoadText("language_code");
    if (!text) {
        Engine::Debug::LogError("language_code.json not found!");
        s.languageInitFlag = true;
        return;
    }
    // A table of the game's languages: a few dozen entries of three members.
    Engine::OutsideJson read = Engine::ReadOutsideJson(*text, {1 << 20, 16});
    if (!read) throw std::runtime_error("language_code: " + read.error);
    const nlohmann::json& doc = read.value;
    if (!doc.is_array()) throw std::runtime_error("language_code: the table is not a JSON array");
    std::map<std::string, GameLanguageConfig> games;
    std::set<std::string> display;
    for (const auto& element : doc) {
        if (!element.is_object()) throw std::runtime_error("language_code: an entry is not a JSON object");
        GameLanguageConfig entry;
        entry.name = JsonText(element, "name");
        entry.code = JsonText(element, "code");
        auto ready = element.find("i18n_ready");
        entry.i18n_ready = ready != element.end() && ready->is_boolean() && ready->get<bool>();
        if (games.count(entry.name))
            throw std::runtime_error("language_code: the name \"" + Engine::QuoteOutside(entry.name) +
                                     "\" appears twice");
        if (entry.i18n_ready) display.insert(entry.code);
        std::string name = entry.name;
        games.emplace(std::move(name), std::move(entry));
    }
    s.gameLanguageList = std::move(games);
    s.displayLanguageList = std::move(display);
    s.languageInitFlag = true;
}

std::string Util::GetLanguageShortName(const std::string& name) {
    LoadLanguageConfig();
    const auto& list = Language().gameLanguageList;
    if (list) {
        auto it = list->find(name);
        if (it != list->end()) return it->second.code;
    }
    return name;
}

bool Util::I18NReady(const std::string& languageCode) {
    LoadLanguageConfig();
    const auto& list = Language().displayLanguageList;
    return list && list->count(languageCode) > 0;
}

std::string Util::GetDisplayLanguage() {
    std::string code = GetPlayerData("Language");
    if (code.empty()) code = GetLanguageShortName(GetLocalLanguage());
    return I18NReady(code) ? code : "en";
}

void Util::SetDisplayLanguage(const std::string& lan) { SetPlayerData("Language", lan); }

std::string Util::GetLocalLanguage() {
    const std::string& language = Engine::Application::SystemLanguage();
    return language.empty() ? "Unknown" : language;
}

std::string Util::GetCountry() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string_view v(value);  // language[_TERRITORY][.codeset][@modifier]
        size_t underscore = v.find('_');
        if (underscore == std::string_view::npos || underscore + 3 > v.size()) break;
        std::string region(v.substr(underscore + 1, 2));
        bool letters = std::isalpha(static_cast<unsigned char>(region[0])) &&
                       std::isalpha(static_cast<unsigned char>(region[1]));
        size_t after = underscore + 3;
        if (letters && (after == v.size() || v[after] == '.' || v[after] == '@')) {
            for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return region;
        }
        break;
    }
    return "US";
}

const std::map<std::string, Util::GameLanguageConfig>* Util::GameLanguageList() {
    const auto& list = Language().gameLanguageList;
    return list ? &*list : nullptr;
}

const std::set<std::string>* Util::DisplayLanguageList() {
    const auto& list = Language().displayLanguageList;
    return list ? &*list : nullptr;
}

namespace UtilDetail {
void ResetLanguageState() { Language() = LanguageState(); }
}  // namespace UtilDetail

}  // namespace Norvane
