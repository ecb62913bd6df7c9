/*
 * Turns two package files into launch settings: the trimmed text of the stage file picks one
 * member of the config.json object, and that member's fields fill the gate configuration. Each
 * loader sets its flag first and stores a value, real or fallback, before it returns, so Stage()
 * and gateConfig() can dereference their optionals right after the call. LoadGateConfig calls
 * LoadStage itself, so either may be used first. The stage comparisons load nothing and rely on a
 * loader having run before them.
 */
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <string_view>
#include <vector>

#include "BuiltinAOT/Framework/Resource/KEngineAndroidPlugin.h"
#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/Application.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"

namespace ZK::Game {

namespace {

using nlohmann::json;

std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r\n\v\f";
    size_t begin = s.find_first_not_of(blanks);
    // Text made of blanks alone must leave here, because substr with npos as its start would
    // throw. Otherwise "Release\r\n" has its first non-blank at 0 and its last at 6, giving 6 - 0
    // + 1 = 7 characters.
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(blanks) - begin + 1);
}

// A member's text; "" when missing. A member of another kind is an error line and "".
std::string TextMember(const json& entry, const char* name, const std::string& key) {
    auto it = entry.find(name);
    // An explicit null counts as missing and is not logged; a number or an object gets the error
    // line below.
    if (it == entry.end() || it->is_null()) return {};
    if (!it->is_string()) {
        Engine::Debug::LogError("config.json: \"" + key + "\"." + name + " is not a text.");
        return {};
    }
    return it->get<std::string>();
}

// The texts of an array member in array order; missing gives an empty list. Elements that are not texts are
// left out with an error line.
std::vector<std::string> ListMember(const json& entry, const char* name, const std::string& key) {
    std::vector<std::string> out;
    auto it = entry.find(name);
    if (it == entry.end() || it->is_null()) return out;
    if (!it->is_array()) {
        Engine::Debug::LogError("config.json: \"" + key + "\"." + name + " is not a list.");
        return out;
    }
    out.reserve(it->size());
    for (const json& element : *it) {
        if (element.is_string())
            out.push_back(element.get<std::string>());
        else
            Engine::Debug::LogError("config.json: \"" + key + "\"." + name + " holds an entry that is not a text.");
    }
    return out;
}

}  // namespace

const std::string& AppConfig::Stage() {
    LoadStage();
    return *_stage;
}

void AppConfig::LoadStage() {
    if (_initStageFlag) return;
    _initStageFlag = true;
    auto bytes = FW::SimpleRawFileAccess::ReadFromStreamingAssetPath("stage");
    // The size is checked before the copy: 256 bytes are still read as text, while 257 give the
    // same empty text as a missing file.
    std::string text = bytes && bytes->size() <= kMaxStageBytes ? std::string(bytes->begin(), bytes->end()) : "";
    std::string stage(Trim(text));
    // A file that is missing, empty, longer than a stage name can be or not UTF-8 text leaves the build in production,
    // the safe stage.
    bool validUtf8 = true;
    // dump() is called just for its check: by default it throws on a string that is not valid
    // UTF-8. Its result is dropped.
    try {
        (void)json(stage).dump();
    } catch (const json::exception&) {
        validUtf8 = false;
    }
    if (stage.empty() || !validUtf8) {
        Engine::Debug::LogError("Load Stage Error.");
        stage = Stage_Production;
    }
    _stage = std::move(stage);
}

void AppConfig::LoadConfig() {
    LoadStage();
    LoadGateConfig();
    // The hook calls gateConfig() each time instead of holding the object, so it also works after
    // a reset. The lambda's deduced return type drops the reference, so it returns a copy.
    LauncherServices::AppConfigGateConfig = [] { return gateConfig(); };
    LauncherServices::GetTip = [](const std::string& id, const std::string& defaultText) {
        return BuiltinI18N::GetTip(id, defaultText);
    };
}

void AppConfig::LoadGateConfig() {
    if (_initGateConfig) return;
    _initGateConfig = true;
    LoadStage();
    // Stored before the first early return below, so every failure leaves an empty configuration
    // for gateConfig() to hand out.
    _gateConfig = GateConfig{};
    auto bytes = FW::SimpleRawFileAccess::ReadFromStreamingAssetPath("config.json");
    if (!bytes) {
        Engine::Debug::LogError("Load config.json Error: the app package has no config.json.");
        return;
    }
    Engine::OutsideJson read =
        Engine::ReadOutsideJson(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                kConfigLimits);
    if (!read) {
        Engine::Debug::LogError("Load config.json Error: " + read.error);
        return;
    }
    const json& doc = read.value;
    if (!doc.is_object()) {
        Engine::Debug::LogError("Load config.json Error: the file is not a JSON object.");
        return;
    }
    std::string key = *_stage;
    // With stage "Release" on a Russian system, "Release-Russian" is read if the document has that
    // key, otherwise "Release". A key that is present wins even when its value is null.
    if (Engine::Application::SystemLanguage() == "Russian" && doc.contains(key + "-Russian")) key += "-Russian";
    Engine::Debug::Log("** Load config.json with stage: " + key + " **");
    auto it = doc.find(key);
    // A stage with no member of its own is not an error: the configuration stays empty, and the
    // log line above shows which key was looked for.
    if (it == doc.end() || it->is_null()) return;
    if (!it->is_object()) {
        Engine::Debug::LogError("Load config.json Error: \"" + key + "\" is not a JSON object.");
        return;
    }
    GateConfig& c = *_gateConfig;
    c.Gate = TextMember(*it, "Gate", key);
    // Member names are matched by case, and the file spells this one "Hotupdate", unlike the
    // field.
    c.HotUpdate = TextMember(*it, "Hotupdate", key);
    c.CombatReplays = TextMember(*it, "CombatReplays", key);
    c.BackupGates = ListMember(*it, "BackupGates", key);
    c.BackupHotUpdates = ListMember(*it, "BackupHotupdates", key);
    c.WhiteHotUpdate = TextMember(*it, "WhiteHotupdate", key);
}

const GateConfig& AppConfig::gateConfig() {
    LoadGateConfig();
    return *_gateConfig;
}

bool AppConfig::StageIs(const char* stage) { return _stage && *_stage == stage; }
bool AppConfig::IsProduction() { return StageIs(Stage_Production); }
bool AppConfig::IsPreRelease() { return StageIs(Stage_PreRelease); }
bool AppConfig::IsRelease() { return StageIs(Stage_Release) || IsPreRelease(); }

// `flag` is the caller's cache and is written in place. A value of 0 or 1 is answered without
// asking the package, and a check that throws is stored as 0, so it is not tried again.
bool AppConfig::Marker(int32_t& flag, const char* file) {
    if (flag == -1) {
        try {
            flag = FW::KEngineAndroidPlugin::IsAssetExists(file) ? 1 : 0;
        } catch (const std::exception& e) {
            Engine::Debug::LogError(std::string("AppConfig: cannot test the package file ") + file + ": " + e.what());
            flag = 0;
        }
    }
    return flag == 1;
}

bool AppConfig::AppStoreAudit() { return Marker(AppStoreAuditFlag, "app_store_audit"); }
bool AppConfig::Is3RdPartyTest() { return Marker(_Is3RdPartyTest, "3rd_test"); }

std::string AppConfig::ParseBackupGate(const std::string& gate) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = gate.find(':', start);
        parts.push_back(gate.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 3) return {};
    return (parts[1] == "443" ? "https://" : "http://") + parts[0] + ":" + parts[1];
}

// Each flag must be cleared together with its value: a set flag beside an empty optional would
// make the next Stage() or gateConfig() dereference nothing. The LauncherServices hooks stay
// installed and load again through gateConfig().
void AppConfig::ResetForTests() {
    _initStageFlag = false;
    _stage.reset();
    AppStoreAuditFlag = -1;
    _Is3RdPartyTest = -1;
    _initGateConfig = false;
    _gateConfig.reset();
}

}  // namespace ZK::Game
