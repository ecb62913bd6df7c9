/*
 * Forwards each static call to the current player's preference store, which Store() looks up anew
 * every time, so this code keeps no state of its own.
 */
#include "Engine/StoredPreferences.h"

#include <stdexcept>

#include "Engine/Player.h"
#include "Engine/PreferenceStore.h"

namespace Engine {
namespace {
// Use the reference within one call only: a kept one could still name an earlier player's store
// once Current() changes.
PreferenceStore& Store() {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("StoredPreferences: no player is running");
    return player->Preferences();
}
}  // namespace

// The default does not cover a missing player: GetInt("volume", 5) then throws from Store()
// instead of returning 5.
std::string StoredPreferences::GetString(std::string_view key, std::string_view defaultValue) {
    return Store().GetString(key, defaultValue);
}
std::int32_t StoredPreferences::GetInt(std::string_view key, std::int32_t defaultValue) {
    return Store().GetInt(key, defaultValue);
}
float StoredPreferences::GetFloat(std::string_view key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
void StoredPreferences::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
void StoredPreferences::SetInt(std::string_view key, std::int32_t value) { Store().SetInt(key, value); }
void StoredPreferences::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
bool StoredPreferences::HasKey(std::string_view key) { return Store().HasKey(key); }
void StoredPreferences::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
void StoredPreferences::DeleteAll() { Store().DeleteAll(); }
// Looks the player up separately from any preceding Set, so both reach the same store only while
// Current() stays the same.
void StoredPreferences::Save() { Store().Save(); }
std::filesystem::path StoredPreferences::Path() { return Store().Path(); }

}  // namespace Engine
