/*
 * Static access to the running player's preferences: each call looks up the current player and
 * forwards to its store, so nothing is cached here and a change of current player changes the
 * store used.
 */
#include "Engine/PlayerPrefs.h"

#include <stdexcept>

#include "Engine/Player.h"
#include "Engine/PreferenceStore.h"

namespace Engine {
namespace {
// The first call for a player opens its store. Without a running player this throws, so even the
// getters fail then instead of returning their default value.
PreferenceStore& Store() {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("PlayerPrefs: no player is running");
    return player->Preferences();
}
}  // namespace

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Store().GetString(key, defaultValue);
}
std::int32_t PlayerPrefs::GetInt(std::string_view key, std::int32_t defaultValue) {
    return Store().GetInt(key, defaultValue);
}
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
void PlayerPrefs::SetInt(std::string_view key, std::int32_t value) { Store().SetInt(key, value); }
void PlayerPrefs::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return Store().HasKey(key); }
void PlayerPrefs::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
void PlayerPrefs::DeleteAll() { Store().DeleteAll(); }
void PlayerPrefs::Save() { Store().Save(); }

}  // namespace Engine
