// Util: the stored preferences (the running player's store).
#include <exception>
#include <string>

#include "Engine/Log.h"
#include "Engine/StoredPreferences.h"
#include "FrameworkAOT/Utility/Util.h"

namespace Norvane {
namespace {

// Preference failures (no running player, a broken store) are logged, never thrown at the caller.
template <class F>
auto Guarded(const char* what, F&& f, decltype(f()) neutral) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("Util.") + what + " failed: " + e.what());
        return neutral;
    }
}

template <class F>
void Guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("Util.") + what + " failed: " + e.what());
    }
}

}  // namespace

std::string Util::GetPlayerData(const std::string& key) {
    return Guarded("GetPlayerData", [&] { return Engine::StoredPreferences::GetString(key, ""); }, std::string());
}

void Util::SetPlayerData(const std::string& key, const std::string& value) {
    Guarded("SetPlayerData", [&] { Engine::StoredPreferences::SetString(key, value); });
}

void Util::FlushPlayerData() {
    Guarded("FlushPlayerData", [] { Engine::StoredPreferences::Save(); });
}

void Util::DelPlayerData(const std::optional<std::string>& key, bool saveNow) {
    if (!key || key->empty()) return;
    Guarded("DelPlayerData", [&] {
        Engine::StoredPreferences::DeleteKey(*key);
        if (saveNow) Engine::StoredPreferences::Save();
    });
}

void Util::CleanPlayerData() {
    Guarded("CleanPlayerData", [] { Engine::StoredPreferences::DeleteAll(); });
}

}  // namespace Norvane
