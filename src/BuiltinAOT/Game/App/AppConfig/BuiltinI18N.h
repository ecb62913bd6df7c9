#pragma once
// The built-in, translated texts the launch screen shows before any hot-update content is there: the app's text
// resource "configI18nLoadingtips", a JSON array of objects, each with an "id" and one text per display-language
// code. Looked up by id in the display language, then in "en", then the caller's default (or the id itself).
//
// The table is loaded once per process, on the first lookup; a missing or malformed table is an engine error line
// and an empty table (every lookup then gives its fallback). Main thread; static state.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/JsonValue.h"

namespace ZK::Game {

class BuiltinI18N {
public:
    using TextMap = std::map<std::string, std::string>;

    // "" for an empty id; else the entry's text in the display language, its "en" text, or the fallback
    // (`defaultValue` when not empty, else the id). A member present with an empty text is answered as it is.
    static std::string GetTip(const std::string& id, const std::string& defaultValue = {});

    // A table of some hundred tips in some dozens of languages is a few hundred kilobytes.
    static constexpr Engine::JsonLimits kLimits{8ull << 20, 16};

    // One map per array element (member name to member text; a member that is not a text keeps its JSON text);
    // nullopt (and the reason in `error`, when given) when `content` is past kLimits, not JSON or not an array. An
    // element that is not an object gives an empty map.
    static std::optional<std::vector<TextMap>> ReadJson(const std::string& content, std::string* error = nullptr);

    // Forgets the loaded table (tests).
    static void ResetForTests() { _tipsData.reset(); }

private:
    static void Load();
    static inline std::optional<std::map<std::string, TextMap>> _tipsData;
};

}  // namespace ZK::Game
